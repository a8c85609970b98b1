#include "GlimmoraApp.h"
#include "screens/slideshow/SlideShowScreenState.h"

#include <cmath>
#include <QColor>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

using namespace glimmora;

namespace {

// WCAG 2 relative luminance and contrast ratio, computed here rather than taken from the theme.
double luminance(const QColor& c)
{
    const auto channel
        = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Every text of the theme meets WCAG AA against the background it is drawn on: 4.5:1, 3:1 for large text.
class TestTheme : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;
    QObject* m_holder = nullptr;
    QObject* m_theme = nullptr;

    QColor color(const QString& name) const
    {
        if (name.startsWith(u'#'))
            return QColor(name);
        return m_theme->property(name.toLatin1().constData()).value<QColor>();
    }

    // The text colour the theme picks for a surface whose colour is chosen elsewhere.
    QColor textOn(const QColor& background)
    {
        QVariant result;
        QMetaObject::invokeMethod(m_holder, "textOn", Q_RETURN_ARG(QVariant, result),
            Q_ARG(QVariant, QVariant::fromValue(background)));
        return result.value<QColor>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        initialiseApplication(*qGuiApp);
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQml\nimport Glimmora\nQtObject {\n"
                          " readonly property QtObject theme: Theme\n"
                          " function textOn(background) { return Theme.textOn(background) }\n}",
            {});
        m_holder = component.create();
        QVERIFY2(m_holder, qPrintable(component.errorString()));
        m_holder->setParent(this);
        m_theme = m_holder->property("theme").value<QObject*>();
        QVERIFY(m_theme);
    }

    void pairs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("background");
        QTest::addColumn<bool>("large");
        const auto pair = [](const char* text, const char* background, bool large = false) {
            QTest::addRow("%s on %s", text, background)
                << QString::fromLatin1(text) << QString::fromLatin1(background) << large;
        };
        // Amber surfaces: the buttons, chips and badges of the accent colour.
        pair("textOnPrimary", "primary");
        pair("textOnSecondary", "secondary");
        pair("textOnError", "error");
        // The page, panels and dialogs.
        for (const char* background : {"background", "surface", "dialogSurface"}) {
            pair("textOnSurface", background);
            pair("faintText", background);
            pair("hintText", background);
            pair("errorText", background);
            pair("primary", background); // amber headings and flat amber buttons
            pair("safeText", background); // Safe and NSFW spelled out in texts
            pair("nsfwText", background);
        }
        // White texts on the colours of meaning: badges, chips, buttons and message bars.
        for (const char* background :
            {"safe", "nsfw", "like", "love", "neutral", "mixed", "safeDark", "nsfwDark"})
            pair("#FFFFFF", background);
        // The focus ring against the page and against the amber controls (3:1 for a control's outline).
        pair("focusRing", "background", true);
        pair("focusRingEdge", "primary", true);
        pair("focusRingEdge", "focusRing", true);
    }

    void pairs()
    {
        QFETCH(QString, text);
        QFETCH(QString, background);
        QFETCH(bool, large);
        const QColor fg = color(text), bg = color(background);
        QVERIFY(fg.isValid() && bg.isValid());
        const double ratio = contrast(fg, bg);
        QVERIFY2(ratio >= (large ? 3.0 : 4.5),
            qPrintable(QStringLiteral("%1 on %2: %3:1").arg(fg.name(), bg.name()).arg(ratio, 0, 'f', 2)));
    }

    // Message bars take the text colour the theme picks for their background, whatever its meaning.
    void messageBars_data()
    {
        QTest::addColumn<QColor>("background");
        for (const MessageTone tone : {MessageTone::Safe, MessageTone::Nsfw, MessageTone::Like,
                 MessageTone::StrongLike, MessageTone::Neutral, MessageTone::FavouritesOn,
                 MessageTone::FavouritesOff, MessageTone::SaveFailed})
            QTest::addRow("slideshow %d", int(tone)) << MessageBarState::colorOf(tone);
        QTest::newRow("favourites amber") << QColor(0xFFA000);
        QTest::newRow("settings neutral") << QColor(0x323232);
    }

    void messageBars()
    {
        QFETCH(QColor, background);
        const double ratio = contrast(textOn(background), background);
        QVERIFY2(ratio >= 4.5,
            qPrintable(QStringLiteral("on %1: %2:1").arg(background.name()).arg(ratio, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
