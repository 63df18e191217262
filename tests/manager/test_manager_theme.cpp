/*
 * Checks the number formats, the lenient JSON readers, a few small components and the colour
 * palette, largely from tables of rows. A function ending in _data fills the rows and Qt Test runs
 * its partner once per row, so a new case is usually one more row. The colour helpers serve the
 * palette test, which first blends a translucent tint onto the page and then measures how well
 * text stands out from the result. The tests share no state.
 */
#include "manager/manager_theme.h"
#include "manager/mgr_components.h"
#include "support/test_runner.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {
// The contrast ratio of two opaque colours (1 to 21), as readability guides measure it.
double contrast(const QColor& a, const QColor& b)
{
    // Channels are made linear before they are weighted, because stored sRGB values do not grow in
    // step with light. Alpha is ignored, so both colours must be opaque.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Dividing the larger by the smaller makes the argument order irrelevant. White and black give
    // 1.05 / 0.05 = 21, equal colours give 1.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` painted over the opaque `below`.
QColor over(const QColor& top, const QColor& below)
{
    // White at alpha 0.5 over black gives 0.5 per channel. The result has full alpha, which
    // contrast() relies on.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}
}  // namespace

// The manager look's number formats and tolerant readers, and the small
// components whose input needs care (avatar initials, bar fractions).
class ManagerThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // An invalid QVariant stands for "no amount"; formats() turns it into an empty optional.
        const QVariant none;
        // Indian grouping: the last three digits, then pairs, so 1234567 becomes 12,34,567.
        QTest::newRow("inr lakhs") << "inr" << QVariant(1234567.891) << "\u20B912,34,567.89";
        QTest::newRow("inr negative") << "inr" << QVariant(-1234.5) << "\u20B9-1,234.50";
        QTest::newRow("inr crore") << "inr" << QVariant(10000000.0) << "\u20B91,00,00,000.00";
        QTest::newRow("inr nothing") << "inr" << none << "\u20B90.00";
        // Rounding has to come before grouping: 999.999 becomes 1000.00 and so gains a comma.
        QTest::newRow("inr carry") << "inr" << QVariant(999.999) << "\u20B91,000.00";
        // 0.125 is exact in binary, so this is a true tie. It must go up to 0.13, where rounding
        // half to even would give 0.12.
        QTest::newRow("inr half paisa") << "inr" << QVariant(0.125) << "\u20B90.13";
        QTest::newRow("inr0 rounds up") << "inr0" << QVariant(1234.5) << "\u20B91,235";
        QTest::newRow("inr0 small") << "inr0" << QVariant(0.4) << "\u20B90";
        // -0.4 rounds to negative zero, whose sign must not reach the text.
        QTest::newRow("inr0 rounds to zero without a sign") << "inr0" << QVariant(-0.4) << "\u20B90";
        QTest::newRow("inr0 nothing") << "inr0" << none << "\u20B90";
        QTest::newRow("num0 carry into lakh") << "num0" << QVariant(99999.5) << "1,00,000";
        QTest::newRow("num0 thousand") << "num0" << QVariant(1000.0) << "1,000";
        QTest::newRow("num0 nothing") << "num0" << none << "0";
    }
    void formats()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        const std::optional<double> v = value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
        const QString got = kind == "inr" ? inr(v) : kind == "inr0" ? inr0(v) : num0(v);
        QCOMPARE(got, text);
    }

    void replyAmounts()
    {
        // The Json overloads treat null like a missing amount, and accept a whole number as well
        // as a fraction.
        QCOMPARE(inr(Json(nullptr)), QStringLiteral("\u20B90.00"));
        QCOMPARE(inr0(Json(2500)), QStringLiteral("\u20B92,500"));
    }

    void readers_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::newRow("text 42") << R"("42")" << qint64(42) << 42.0;
        QTest::newRow("text 42 spaced") << R"(" 42 ")" << qint64(42) << 42.0;
        // The integer reader takes text of digits only and gives 0 for "42.0", while the double
        // reader accepts it.
        QTest::newRow("text 42.0") << R"("42.0")" << qint64(0) << 42.0;
        QTest::newRow("number 42.9") << "42.9" << qint64(42) << 42.9;
        // Numbers are cut towards zero: -12.9 gives -12, not -13.
        QTest::newRow("number -12.9") << "-12.9" << qint64(-12) << -12.9;
        QTest::newRow("null") << "null" << qint64(0) << 0.0;
        QTest::newRow("true") << "true" << qint64(0) << 0.0;
        QTest::newRow("text 12.50") << R"("12.50")" << qint64(0) << 12.5;
        // A grouping comma makes the whole text unreadable and gives 0, rather than stopping at
        // the comma and giving 1.
        QTest::newRow("grouped") << R"("1,250")" << qint64(0) << 0.0;
        QTest::newRow("inf") << R"("inf")" << qint64(0) << 0.0;
        QTest::newRow("nan") << R"("nan")" << qint64(0) << 0.0;
        QTest::newRow("empty") << R"("")" << qint64(0) << 0.0;
        QTest::newRow("exponent") << R"("1e3")" << qint64(0) << 1000.0;
        // Converting an out-of-range double to an integer is undefined in C++, so the reader has
        // to clamp before it converts.
        QTest::newRow("huge number clamps") << "1e300" << std::numeric_limits<qint64>::max() << 1e300;
        QTest::newRow("huge negative clamps") << "-1e300" << std::numeric_limits<qint64>::min() << -1e300;
        QTest::newRow("huge text clamps") << R"("99999999999999999999")" << std::numeric_limits<qint64>::max() << 1e20;
    }
    void readers()
    {
        QFETCH(QString, json);
        QFETCH(qint64, asInt);
        QFETCH(double, asDouble);
        // Every row must hold valid JSON, since the parse result is used without a test.
        const Json v = *json::parse(json);
        QCOMPARE(toI(v), asInt);
        // QCOMPARE allows a tiny relative error between doubles, but an expected 0.0 must be met
        // exactly.
        QCOMPARE(toD(v), asDouble);
    }

    void avatarInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("spaces only") << "   "
                                     << "?";
        QTest::newRow("leading spaces") << "  ravi"
                                        << "R";
        // This letter takes two UTF-16 units, so taking just the first QChar would leave half a
        // character.
        QTest::newRow("outside the BMP") << QString::fromUtf8("\U0001D4D0bc") << QString::fromUtf8("\U0001D4D0");
        QTest::newRow("Devanagari") << QString::fromUtf8("अनीता") << QString::fromUtf8("अ");
    }
    void avatarInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(MgrAvatar::initialOf(name), initial);
    }

    void barClampsItsFraction()
    {
        QCOMPARE(MgrBar(-0.5).fraction(), 0.0);
        QCOMPARE(MgrBar(1.7).fraction(), 1.0);
        QCOMPARE(MgrBar(0.25).fraction(), 0.25);
    }

    void subPagePadding()
    {
        // The wider padding starts at exactly 700.
        QCOMPARE(MgrSubPage::paddingFor(699), 12.0);
        QCOMPARE(MgrSubPage::paddingFor(700), 20.0);
    }

    void busyButtonIgnoresTaps()
    {
        int taps = 0;
        // The final true starts the button busy, so the first click must leave taps at 0; the same
        // button answers again after setBusy(false).
        MgrButton busy(
            QStringLiteral("Saving…"), QStringLiteral("save"), [&] { ++taps; }, true);
        busy.resize(busy.sizeHint());
        busy.click();
        QCOMPARE(taps, 0);
        busy.setBusy(false);
        busy.click();
        QCOMPARE(taps, 1);
    }

    // In either brightness the texts read on the page, the cards and the soft tints.
    void paletteFollowsBrightness_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void paletteFollowsBrightness()
    {
        QFETCH(bool, dark);
        const Mgr m(dark);
        QCOMPARE(m.bg().lightnessF() < 0.5, dark);
        for (const QColor& surface : {m.bg(), m.card()}) {
            // The accessibility guidelines ask for 7 at their strictest level for body text and
            // for 3 with large text.
            QVERIFY2(contrast(m.ink(), surface) >= 7.0, qPrintable(m.ink().name() + QLatin1Char('/') + surface.name()));
            QVERIFY2(contrast(m.muted(), surface) >= 3.0,
                     qPrintable(m.muted().name() + QLatin1Char('/') + surface.name()));
        }
        // A soft tint laid on the page stays a ground that text reads on.
        for (const QColor& tint : {m.gSoft(), m.brandSoft(), m.greenSoft(), m.redSoft(), m.amberSoft(), m.blueSoft()}) {
            // Tints may be translucent, so the ratio is taken against the colour that results on
            // the page, not against the tint itself.
            const QColor ground = over(tint, m.bg());
            QVERIFY2(contrast(m.ink(), ground) >= 4.5, qPrintable(tint.name(QColor::HexArgb)));
        }
    }
};

// Q_OBJECT is used inside a .cpp, so the moc output has to be included after the class is defined.
POS_TEST_CLASS(ManagerThemeTest)
#include "test_manager_theme.moc"
