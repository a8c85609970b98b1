/*
 * Turns the program's arguments into a CommandLine or into an exit code with a text to show.
 * withoutWindowSystemOptions() has to run first where Qt's own window system options may be
 * present, because the parser is told of none of them and would answer with its error result.
 * Nothing is printed and the process is not ended here; both are left to the caller.
 */
#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace glimmora {

QStringList withoutWindowSystemOptions(const QStringList& arguments)
{
    // Qt reads each with one dash or two.
    static const QStringList withValue {QStringLiteral("platform"), QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("geometry"), QStringLiteral("qwindowtitle"), QStringLiteral("title"),
        QStringLiteral("qwindowicon"), QStringLiteral("icon"), QStringLiteral("display"),
        QStringLiteral("session"), QStringLiteral("name")};
    static const QStringList alone {QStringLiteral("reverse"), QStringLiteral("nograb"),
        QStringLiteral("dograb"), QStringLiteral("sync"), QStringLiteral("testability")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The first argument is the program's name, which the parser expects and skips.
        if (i == 0 || !argument.startsWith(u'-')) {
            kept.append(argument);
            continue;
        }
        const QString name = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
        // Skips the option's value along with it: "-platform xcb --fullscreen" leaves just
        // "--fullscreen".
        if (withValue.contains(name))
            ++i;
        else if (!alone.contains(name) && !name.startsWith(QStringLiteral("qmljsdebugger=")))
            kept.append(argument);
    }
    return kept;
}

std::variant<CommandLine, CommandLineExit> parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A photo slideshow with a slow pan and zoom."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption fullscreen(
        QStringLiteral("fullscreen"), QStringLiteral("Start in full screen."));
    parser.addOption(fullscreen);
    parser.addPositionalArgument(QStringLiteral("folders"),
        QStringLiteral("Folders to show in this run instead of the configured sources."),
        QStringLiteral("[FOLDER...]"));

    if (!parser.parse(arguments))
        return CommandLineExit {2, parser.errorText() + QStringLiteral("\n") + parser.helpText()};
    // Help and version are answered before the folders are looked at, so they work beside a bad
    // folder name; "help-all" is added by addHelpOption() too.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        return CommandLineExit {0, parser.helpText()};
    if (parser.isSet(version))
        return CommandLineExit {0,
            QStringLiteral("%1 %2\n").arg(
                QCoreApplication::applicationName(), QCoreApplication::applicationVersion())};

    CommandLine result;
    result.fullscreen = parser.isSet(fullscreen);
    for (const QString& folder : parser.positionalArguments()) {
        const QFileInfo info(folder);
        // One bad folder rejects the whole command line, even when earlier ones were fine.
        if (!info.isDir())
            return CommandLineExit {2, QStringLiteral("glimmora: not a folder: %1\n").arg(folder)};
        // cleanPath() drops a closing slash except for the root: "/b/../a/" becomes "/a" and gets
        // its slash back, while "/" must not turn into "//".
        QString path = QDir::cleanPath(info.absoluteFilePath());
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        result.folders.append(path);
    }
    return result;
}

} // namespace glimmora
