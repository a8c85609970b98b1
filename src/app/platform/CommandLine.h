#pragma once

#include <QString>
#include <QStringList>
#include <variant>

namespace glimmora {

// What `glimmora [--fullscreen] [FOLDER…]` asked for.
struct CommandLine
{
    bool fullscreen = false;
    // Absolute, each with a trailing slash, in the order given.
    QStringList folders;
};

// The process should end at once: after --help or --version (status 0) or on a usage error (status 2).
struct CommandLineExit
{
    int status = 0;
    QString text; // for stdout when the status is 0, for stderr otherwise
};

// arguments includes the program name, as QCoreApplication::arguments() gives them.
[[nodiscard]] std::variant<CommandLine, CommandLineExit> parseCommandLine(const QStringList& arguments);

// The arguments without the window system's own options (-platform NAME, -qwindowgeometry GEOMETRY, -reverse,
// ...), as the GUI application takes them out: the command line can then be read before a GUI application,
// which aborts without a display, exists.
[[nodiscard]] QStringList withoutWindowSystemOptions(const QStringList& arguments);

} // namespace glimmora
