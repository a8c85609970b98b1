// Screenshots of the settings page and of the slideshow after a folder was added through it, taken from the
// real application in a real window (run under Xvfb by scripts/screenshots). Usage: settings_screenshots DIR
#include "settings/SettingsPageFixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

using namespace glimmora;
using namespace glimmora::testing;

namespace {

// Paints one 1920x1280 test photo: a diagonal gradient with a translucent white disc on it. The
// folder of the path must exist already, as QImage::save does not create it, so main calls mkpath
// before this.
void samplePicture(const QString& path, QColor from, QColor to)
{
    QImage image(1920, 1280, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1920, 1280);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(1300, 500), 380, 380);
    // Ends painting before the save, so the picture is complete and no longer held by the painter
    // when it is encoded.
    painter.end();
    image.save(path, "JPG", 90);
}

// Runs the event loop for 400 ms first, so that a scroll or dialog change made just before is
// drawn by the time the window is grabbed. The result feeds the exit code of main.
bool shot(SettingsPageFixture& f, const QString& file)
{
    QTest::qWait(400);
    const bool saved = f.window->grabWindow().save(file, "JPG", 88);
    qInfo("%s %s", saved ? "saved" : "could not save", qPrintable(file));
    return saved;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    initialiseApplication(app);
    // Without an argument the pictures go to a path relative to the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);

    SettingsPageFixture f;
    const QString pictures = f.dir->filePath(QStringLiteral("Képek/Nyár 2024"));
    QDir().mkpath(pictures);
    samplePicture(pictures + QStringLiteral("/Balaton.jpg"), QColor(0x0b486b), QColor(0xf56217));
    samplePicture(pictures + QStringLiteral("/Tihany.jpg"), QColor(0x283c86), QColor(0x45a247));
    QDir().mkpath(f.dir->filePath(QStringLiteral("empty")));
    // These lists are stored as strings holding one JSON object each. All the values are written
    // before f.start(), so the application finds them when it comes up.
    f.store->setValue(QStringLiteral("local_folders_list"),
        QStringList {QStringLiteral("{\"path\":\"%1/\",\"isNsfw\":false}")
                         .arg(f.dir->filePath(QStringLiteral("empty")))});
    f.store->setValue(QStringLiteral("slide_duration"), qint64(8));
    f.store->setValue(QStringLiteral("photos_groups_list"),
        QStringList {QStringLiteral(
            "{\"id\":\"g1\",\"name\":\"Nyaralás 2024\",\"sessionId\":\"g1\",\"itemCount\":42,"
            "\"isEnabled\":true,\"isNsfw\":false,\"createdAt\":\"2024-08-12T18:30:00.000\"}")});
    f.store->setValue(QStringLiteral("selected_drive_folders"),
        QStringList {QStringLiteral("{\"id\":\"d1\",\"name\":\"Családi fotók\",\"isNsfw\":false}"),
            QStringLiteral("{\"id\":\"d2\",\"name\":\"Archívum\",\"isNsfw\":true}")});
    f.store->setValue(QStringLiteral("banned_images_map"),
        QStringLiteral("{\"local:/home/anna/Képek/"
                       "elmosódott.jpg\":\"elmosódott.jpg\",\"drive:1AbC\":\"IMG_2041.jpg\"}"));
    f.store->setValue(QStringLiteral("image_nsfw_overrides_map"),
        QStringLiteral("{\"local:/home/anna/Képek/strand.jpg\":true,\"photos:AF1Qip\":false}"));
    f.store->setValue(
        QStringLiteral("image_ratings_map"), QStringLiteral("{\"local:/a.jpg\":1,\"local:/b.jpg\":2}"));

    if (!f.start() || !f.openSettings()) {
        qCritical("%s", f.why());
        return 1;
    }
    f.window->resize(1600, 900);
    QTest::qWait(300);
    auto* body = f.page()->findChild<QQuickItem*>(QStringLiteral("settingsBody"));
    // The largest scroll offset: content 2400 high in a body 900 high gives 1500, so the middle
    // shot is taken at 750 and the bottom one at 1500.
    const double range = body->property("contentHeight").toDouble() - body->height();
    bool ok = shot(f, out + QStringLiteral("/settings-top.jpg"));
    body->setProperty("contentY", range * 0.5);
    // The shot stands before "&& ok", so it is still taken after an earlier one failed.
    ok = shot(f, out + QStringLiteral("/settings-middle.jpg")) && ok;
    body->setProperty("contentY", range);
    ok = shot(f, out + QStringLiteral("/settings-bottom.jpg")) && ok;

    // The user's own folder, typed into the page; "Mentés" stores it and the slideshow reloads.
    if (!f.type(QStringLiteral("localPathField"), pictures + u'/') || !f.click(QStringLiteral("Hozzáadás"))
        || !f.click(QStringLiteral("Mappa eltávolítása")) || !f.click(QStringLiteral("Mentés"))
        || !f.closedAgain()) {
        qCritical("%s", f.why());
        return 1;
    }
    // The title is looked up anew at each check because it may not exist yet. A visible text
    // ending in .jpg means that a picture is on screen.
    const bool playing = QTest::qWaitFor(
        [&f] {
            auto* title = f.root->findChild<QQuickItem*>(QStringLiteral("titleText"));
            return title && title->isVisible() && title->property("text").toString().endsWith(u".jpg");
        },
        15000);
    QTest::qWait(2500);
    // Here the order is the reverse: if no picture came up within 15 seconds the shot is skipped,
    // and the program returns 1.
    ok = playing && shot(f, out + QStringLiteral("/settings-folder-added.jpg")) && ok;
    return ok ? 0 : 1;
}
