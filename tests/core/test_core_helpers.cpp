/*
 * Checks the small helpers the rest of the program leans on: reading and printing JSON, rounding
 * and showing money, cleaning shown text, colours, dates, file replacement and screen timers. Qt
 * Test pairs a slot ending in _data with the slot of the same name, fills its table first and then
 * runs the test once per row, so the two names and the column names must stay in step. The JSON
 * tests mostly compare the program's own reader with the library's parser, through
 * checkAgainstLibrary and sameValue, on good and damaged text. Some of them lower the limits for
 * reading on several threads; those limits outlive a test, so they must be put back before the
 * next one runs.
 */
#include "core/colour.h"
#include "core/dates.h"
#include "core/files.h"
#include "core/json.h"
#include "core/money.h"
#include "core/screen_timers.h"
#include "core/shown_text.h"
#include "support/test_runner.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <limits>

namespace {
// The same value with the same kind at every level.
bool sameValue(const Json& a, const Json& b)
{
    // The library's == calls an integer and a float equal when their values match, so 2 and 2.0
    // would pass. Comparing types first makes a change of number kind count as a difference.
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        // The loop below tests only x against its end. Equal sizes are what keep y from running
        // past the last member of b.
        if (a.size() != b.size())
            return false;
        // Both objects are walked in step, so the order of members counts too: {"a":1,"b":2} and
        // {"b":2,"a":1} differ here.
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !sameValue(*x, *y))
                return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    // Only scalars of one type get this far, so plain equality is enough.
    return a == b;
}
}  // namespace

namespace json {
// Long arrays are read on several threads; small limits make small ones do so (0, 0 restores them).
void setParallelReadForTest(qsizetype minBytes, int minItems);
}  // namespace json

namespace {
// Passes when both parsers refuse the text, or when both accept it and build the same value. A
// failed QVERIFY2 returns from this helper only, so a caller's loop carries on with its next text.
void checkAgainstLibrary(const QByteArray& text)
{
    // With exceptions off, malformed text gives a discarded value instead of a throw, and that
    // value stands for the library's refusal.
    const Json reference = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    const auto ours = json::parse(text);
    QVERIFY2(ours.has_value() == !reference.is_discarded(), text.constData());
    if (ours)
        QVERIFY2(sameValue(*ours, reference), text.constData());
}
}  // namespace

// Tests of the JSON reader, the printer and the forgiving readers that turn a value into text, a
// number or a flag.
class JsonHelpersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Printing what was read must give back the same text: members stay in written order, z before
    // a, and 2.0 stays a float instead of becoming 2.
    void keepsOrderAndKinds()
    {
        const auto v = json::parse(std::string_view(R"({"z":1,"a":2.0,"m":"x"})"));
        QVERIFY(v);
        QCOMPARE(QString::fromStdString(json::dump(*v)), QStringLiteral(R"({"z":1,"a":2.0,"m":"x"})"));
        QVERIFY((*v)["a"].is_number_float());
        QVERIFY(!json::parse(std::string_view("{broken")));
    }

    // textOf gives a value as bare text: a string loses its quotes, null becomes empty, and a
    // number keeps its kind, so 2.0 does not shrink to 2.
    void textOf_data()
    {
        QTest::addColumn<QString>("jsonText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole double") << "2.0"
                                      << "2.0";
        QTest::newRow("double") << "2.5"
                                << "2.5";
        QTest::newRow("int") << "42"
                             << "42";
        QTest::newRow("negative int") << "-7"
                                      << "-7";
        QTest::newRow("string") << R"("T/1")"
                                << "T/1";
        // 9876543210 is more than 32 bits can hold, and neither the integer nor the float form may
        // slip into an exponent.
        QTest::newRow("big mobile as int") << "9876543210"
                                           << "9876543210";
        QTest::newRow("big mobile as double") << "9876543210.0"
                                              << "9876543210.0";
        QTest::newRow("tiny") << "1e-7"
                              << "1e-7";
        // Past a certain size the exponent form is expected, with an explicit plus sign: 1.5e21 is
        // shown as 1.5e+21.
        QTest::newRow("huge") << "1.5e21"
                              << "1.5e+21";
        QTest::newRow("null") << "null"
                              << "";
        QTest::newRow("bool") << "true"
                              << "true";
        QTest::newRow("shortest") << "0.1"
                                  << "0.1";
    }
    void textOf()
    {
        QFETCH(QString, jsonText);
        QFETCH(QString, expected);
        const auto v = json::parse(jsonText);
        QVERIFY(v);
        QCOMPARE(json::textOf(*v), expected);
    }

    void tolerantReaders_data()
    {
        QTest::addColumn<QString>("jsonText");
        QTest::addColumn<bool>("hasDouble");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<bool>("flag");
        QTest::newRow("absent") << "null" << false << 0.0 << qint64(0) << false;
        // A number is a flag only when it is 1; 5 reads as false.
        QTest::newRow("int") << "5" << true << 5.0 << qint64(5) << false;
        QTest::newRow("one is a flag") << "1" << true << 1.0 << qint64(1) << true;
        QTest::newRow("double truncates") << "7.9" << true << 7.9 << qint64(7) << false;
        // Numbers sent as text are read with the blanks around them ignored, and the integer
        // reader cuts the fraction: " 12.5 " gives 12.5 and 12.
        QTest::newRow("number as text") << R"(" 12.5 ")" << true << 12.5 << qint64(12) << false;
        QTest::newRow("int as text") << R"("30")" << true << 30.0 << qint64(30) << false;
        // Words that name infinity or not-a-number must not turn into doubles, since such a value
        // would spread through later sums. Text that overflows, such as "1e999", is refused in the
        // same way.
        QTest::newRow("inf rejected") << R"("inf")" << false << 0.0 << qint64(0) << false;
        QTest::newRow("Infinity rejected") << R"("Infinity")" << false << 0.0 << qint64(0) << false;
        QTest::newRow("nan rejected") << R"("nan")" << false << 0.0 << qint64(0) << false;
        QTest::newRow("NaN rejected") << R"("NaN")" << false << 0.0 << qint64(0) << false;
        QTest::newRow("-inf rejected") << R"("-inf")" << false << 0.0 << qint64(0) << false;
        QTest::newRow("1e999 text rejected") << R"("1e999")" << false << 0.0 << qint64(0) << false;
        QTest::newRow("1e999 literal rejected") << "1e999" << false << 0.0 << qint64(0) << false;
        QTest::newRow("-1e999 literal rejected") << "-1e999" << false << 0.0 << qint64(0) << false;
        QTest::newRow("words") << R"("abc")" << false << 0.0 << qint64(0) << false;
        QTest::newRow("flag text") << R"("TRUE")" << false << 0.0 << qint64(0) << true;
        QTest::newRow("flag one text") << R"("1")" << true << 1.0 << qint64(1) << true;
        QTest::newRow("flag bool") << "true" << false << 0.0 << qint64(0) << true;
        QTest::newRow("object") << "{}" << false << 0.0 << qint64(0) << false;
        // 18446744073709551615 is 2^64 - 1, whose bits read as a signed 64-bit number are -1. The
        // integer reader must fall back to 0 here, while the double reader still gives the large
        // value.
        QTest::newRow("largest unsigned is no -1")
            << "18446744073709551615" << true << 18446744073709551615.0 << qint64(0) << false;
        QTest::newRow("largest unsigned as text")
            << R"("18446744073709551615")" << true << 18446744073709551615.0 << qint64(0) << false;
    }
    void tolerantReaders()
    {
        QFETCH(QString, jsonText);
        QFETCH(bool, hasDouble);
        QFETCH(double, asDouble);
        QFETCH(qint64, asInt);
        QFETCH(bool, flag);
        // A literal out of range makes the whole text unreadable: nothing to read a number from.
        const Json v = json::parse(jsonText).value_or(Json());
        QCOMPARE(json::toDouble(v).has_value(), hasDouble);
        if (hasDouble)
            QCOMPARE(*json::toDouble(v), asDouble);
        QCOMPARE(json::intOr(v), asInt);
        QCOMPARE(json::flagOf(v), flag);
    }

    // Outside text nested past the limit is malformed, whatever its size; the parser must not recurse into it.
    void nestingLimit_data()
    {
        // Depth counts the outer object as one level and each array as another. The rows sit on
        // both sides of the limit, and the last is deep enough that a parser recursing once per
        // level could run out of stack.
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("at the limit") << json::kMaxDepth << true;
        QTest::newRow("one past") << json::kMaxDepth + 1 << false;
        QTest::newRow("100,000 deep") << 100'000 << false;
    }
    void nestingLimit()
    {
        QFETCH(int, depth);
        // One level is the object, so depth - 1 arrays follow: depth 3 gives {"a":[[1]]}.
        QFETCH(bool, accepted);
        // {"a":[[...[1]...]]}: one object level, then arrays.
        const QByteArray text = "{\"a\":" + QByteArray(depth - 1, '[') + "1" + QByteArray(depth - 1, ']') + "}";
        QString error;
        const auto parsed = json::parse(text, &error);
        QCOMPARE(parsed.has_value(), accepted);
        // The quick check for an object must agree with the full parse, so it has to apply the
        // same depth limit.
        QCOMPARE(json::isObjectText(std::string_view(text.constData(), size_t(text.size()))), accepted);
        if (!accepted)
            QCOMPARE(error, QStringLiteral("The JSON text is nested too deeply"));
        // These do not depend on the row. An unfinished object is refused; isObjectText wants an
        // object at the top and nothing but white space around it, so an array or trailing text
        // fails.
        QVERIFY(!json::parse(QByteArray("{\"a\":")));
        QVERIFY(!json::isObjectText("[1]"));
        QVERIFY(!json::isObjectText("{} x"));
        QVERIFY(json::isObjectText(" {\"k\":[1,{\"x\":null}]} "));
    }

    // The quick reader must build exactly what the library's parser builds, kinds
    // of numbers included, and accept nothing the library refuses.
    void parseAgreesWithTheLibrary_data()
    {
        // Rows hold text only, with no expected result: the library's own answer is the reference.
        // That is why valid and malformed texts can share one table.
        QTest::addColumn<QByteArray>("text");
        const char* rows[][2] = {
            {"kinds", R"({"i":-7,"u":7,"z":-0,"f":2.0,"e":1E5,"g":-1.5e-3,"t":true,"n":null,"s":"x"})"},
            {"big whole numbers",
             R"([18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])"},
            // (No raw strings with an escaped quote here: moc misreads them.)
            {"escapes",
             "[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"\\u00e9\\u0915\\u20B9\",\"\\ud83d\\ude00\",\"\\u0000x\"]"},
            {"raw UTF-8", "[\"\xC3\xA9 \xE0\xA4\x95 \xF0\x9F\x98\x80\"]"},
            {"repeated key", R"({"a":1,"b":2,"a":3})"},
            {"repeated keys at several depths",
             R"({"a":{"x":1,"y":{"p":1,"p":2,"x":0},"x":3},"b":[{"k":1},{"k":2,"j":0,"k":3}],"a":5,"c":{"a":1}})"},
            {"many members", R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,"a":0})"},
            {"spaces", " \t\r\n{ \"a\" : [ 1 , 2 ] } \n"},
            {"empty ones", R"({"a":{},"b":[],"c":""})"},
            {"byte order mark", "\xEF\xBB\xBF{\"a\":1}"},
            {"lone low surrogate", R"(["\udc00"])"},
            {"high surrogate alone", R"(["\ud800x"])"},
            {"bad escape", R"(["\x"])"},
            {"short unicode escape", R"(["\u12"])"},
            {"control character", "[\"a\tb\"]"},
            {"overlong UTF-8", "[\"\xC0\xAF\"]"},
            {"surrogate in UTF-8", "[\"\xED\xA0\x80\"]"},
            {"cut UTF-8", "[\"\xE0\xA4\"]"},
            {"leading zero", "[01]"},
            {"plus sign", "[+1]"},
            {"bare point", "[1.]"},
            {"bare exponent", "[1e]"},
            {"overflowing double", "[1e999]"},
            {"tiny double", "[1e-400]"},
            {"trailing comma", "[1,]"},
            {"trailing text", "{} x"},
            {"unclosed", R"({"a":[1,2)"},
            {"bare word", "[nul]"},
            {"single quotes", "['a']"},
            {"empty", ""},
            {"scalar", "42"},
        };
        for (const auto& r : rows)
            QTest::newRow(r[0]) << QByteArray(r[1]);
    }
    void parseAgreesWithTheLibrary()
    {
        QFETCH(QByteArray, text);
        checkAgainstLibrary(text);
    }

    // A catalogue holds tens of thousands of objects: each keeps room for its
    // own members only, however deep and however many.
    void parsedObjectsKeepNoSpareRoom()
    {
        // The tags object repeats the key a, so room set aside for three members would show up as
        // spare once only two are left.
        const QByteArray text = R"({"products":[{"id":1,"name":"A","sku":"S","barcode":"8901","unit_type":"kg",)"
                                R"("unit_weight":1,"selling_price":2.5,"stock_quantity":3,"allow_loose_sale":1,)"
                                R"("is_active":true,"price_per_sub_unit":1.2,"tags":{"a":1,"b":2,"a":3}}],"n":2})";
        const auto v = json::parse(text);
        QVERIFY(v);
        // Walks the whole tree; a std::function is used so that the lambda can call itself by
        // name. Capacity can be asked for because the object type stores its members in one
        // vector-like block. Arrays are entered for the objects inside them, but their own
        // capacity is not checked.
        std::function<void(const Json&)> check = [&](const Json& j) {
            if (j.is_object()) {
                const auto& members = j.get_ref<const Json::object_t&>();
                QCOMPARE(members.capacity(), members.size());
            }
            if (j.is_structured())
                for (const Json& c : j)
                    check(c);
        };
        check(*v);
        QCOMPARE((*v)["products"][0].size(), size_t(12));
        // A repeated key keeps its first place and takes its last value: a, b, a with 1, 2, 3
        // becomes a 3, then b 2.
        QCOMPARE(json::dump((*v)["products"][0]["tags"]), std::string(R"({"a":3,"b":2})"));
    }

    // Every cut and every one-byte change of a reply-like text.
    void damagedTextAgreesWithTheLibrary()
    {
        const QByteArray base = R"({"success":true,"sales":[{"id":1,"n":"R\u00e9-1","t":273.0,"q":-2,"c":null,)"
                                "\"items\":[{\"p\":{\"id\":3,\"name\":\"A \\\"b\\\"\"}},[]],\"ok\":false}]}";
        // Mostly characters with a meaning in JSON. The last two damage strings instead: 0x01 is a
        // bare control character, and 0xC3 opens a two-byte UTF-8 sequence that the ASCII text
        // after it cannot complete.
        const char replacements[] = {'"', '\\', ',', ':', '}', ']', '0', '-', '.', 'e', ' ', '\x01', char(0xC3)};
        // Runs one step past the last index so that the uncut text is checked as well. The break
        // then stops before t[i] would write beyond the end.
        for (int i = 0; i <= base.size(); ++i) {
            checkAgainstLibrary(base.left(i));
            if (i == base.size())
                break;
            for (char c : replacements) {
                QByteArray t = base;
                t[i] = c;
                checkAgainstLibrary(t);
            }
        }
    }

    // Arrays, read whole or cut into runs for several threads: every kind of
    // element and damage reads as the library reads it and the same either
    // way (value, order, the refusal's words).
    void arraysAgreeWithTheLibrary_data()
    {
        // The rows aim at the places where cutting an array into runs could go wrong: commas and
        // brackets inside strings, escaped quotes, nesting, elements of very uneven size, and
        // damage that may fall in any run.
        QTest::addColumn<QByteArray>("text");
        // Holds 0 to 299 in order, so runs joined in the wrong order would show at once.
        QByteArray counting = "[";
        for (int i = 0; i < 300; ++i)
            counting += (i ? "," : "") + QByteArray::number(i);
        counting += "]";
        // The second element is about 230,000 bytes among elements of one digit, so runs cannot be
        // even in both bytes and item count.
        const QByteArray huge = "[1,{\"big\":\"" + QByteArray(200'000, 'x') + "\",\"list\":[" +
            QByteArray("[1,2],").repeated(5000) + "[]]},2,3,4]";
        QTest::newRow("order of many") << counting;
        QTest::newRow("nested arrays") << QByteArray("[[1,[2,[3]]],[],[[]],[4,5],{\"a\":[6,[7]]}]");
        QTest::newRow("one huge element among small") << huge;
        // The outer array is a level of its own, so kMaxDepth arrays inside it go one past the
        // limit.
        QTest::newRow("nested past the limit")
            << "[1,2," + QByteArray(json::kMaxDepth, '[') + QByteArray(json::kMaxDepth, ']') + ",3]";
        QTest::newRow("brackets and commas in strings")
            << QByteArray("[\"a,b\",\"[\",\"]\",\"{\",\"}\",\"],[\",\",,\"]");
        // Whether a quote ends a string depends on the backslashes before it: an odd number
        // escapes the quote, an even number leaves it a real end. These rows and the next hold
        // both cases beside commas and brackets.
        QTest::newRow("escaped quotes") << QByteArray("[\"\\\"\",\"a\\\",\\\"b\",\"\\\\\",\"\\\\\\\"\",\",\\\"]\"]");
        QTest::newRow("escaped backslash ends a string") << QByteArray("[\"x\\\\\",1,\"\\\\\\\\\",2]");
        QTest::newRow("unicode escapes") << QByteArray("[\"\\u005d\",\"\\u002c\",\",\\u0022]\"]");
        QTest::newRow("white space everywhere") << QByteArray(" [ 1 ,\n\t2 ,\r\n [ 3 , 4 ] , \"5\" ] ");
        QTest::newRow("trailing comma") << QByteArray("[1,2,3,]");
        QTest::newRow("empty element") << QByteArray("[1,,3]");
        QTest::newRow("leading comma") << QByteArray("[,1,2]");
        QTest::newRow("missing comma") << QByteArray("[1 2,3]");
        QTest::newRow("string never closed") << QByteArray("[1,\"abc,2,3]");
        QTest::newRow("escape at the end") << QByteArray("[1,\"abc\\");
        QTest::newRow("array never closed") << QByteArray("[1,2,[3,4]");
        QTest::newRow("closed by a brace") << QByteArray("[1,2,3}");
        QTest::newRow("mismatched inside") << QByteArray("[1,[2,3},4]");
        QTest::newRow("text after the array") << QByteArray("[1,2,3] 4");
        QTest::newRow("array then more members") << QByteArray("{\"a\":[1,2,3],\"b\":[4,5],\"c\":\"]\"}");
    }
    void arraysAgreeWithTheLibrary()
    {
        QFETCH(QByteArray, text);
        QString aloneError;
        // Must come before the limits are lowered: this is the reading at the usual limits that
        // the shared one is measured against.
        const auto alone = json::parse(text, &aloneError);
        json::setParallelReadForTest(1, 1);
        // QCOMPARE and QVERIFY leave the function on failure. The guard restores the limits on
        // that path too, so a failed row does not change how later tests read.
        auto restore = qScopeGuard([] { json::setParallelReadForTest(0, 0); });
        QString sharedError;
        const auto shared = json::parse(text, &sharedError);
        QCOMPARE(shared.has_value(), alone.has_value());
        // The message must match as well, so damage found by one thread is reported just as a
        // single reader would report it. Both messages stay empty when the text is accepted.
        QCOMPARE(sharedError, aloneError);
        if (alone)
            QVERIFY(sameValue(*shared, *alone));
        // The small limits are still in force here, so it is the shared reading that is compared
        // with the library.
        if (aloneError != QStringLiteral("The JSON text is nested too deeply"))  // the library has no limit
            checkAgainstLibrary(text);
    }

    // Brackets, commas and escaped quotes in strings, nested arrays, read
    // cut into runs for several threads (small limits send every array
    // there): the same values, the same refusals, wherever a damage falls.
    void bracketsAndQuotesAgreeWithTheLibrary()
    {
        // Limits of one byte and one item send even the tiny arrays below through the shared path,
        // which their size would not do at the usual limits.
        json::setParallelReadForTest(1, 1);
        auto restore = qScopeGuard([] { json::setParallelReadForTest(0, 0); });
        // (Plain strings: moc misreads raw ones with an escaped quote.)
        const QByteArray base = "{\"sales\":[{\"id\":1,\"n\":\"a,b]}\\\"[{\",\"items\":[{\"p\":1},{\"p\":2}]},"
                                "[1,[2,3]],\"x,y\",{\"id\":2,\"e\":{}},[],\"\\\\\",-0.5,true,null,{\"k\":\"]\"}],"
                                "\"more\":[1,2,3]}";
        checkAgainstLibrary(base);
        const char replacements[] = {'"', '\\', ',', ']', '[', '}', '{', ' '};
        for (int i = 0; i <= base.size(); ++i) {
            checkAgainstLibrary(base.left(i));
            if (i == base.size())
                break;
            for (char c : replacements) {
                QByteArray t = base;
                t[i] = c;
                checkAgainstLibrary(t);
            }
        }
        // The large text below has to reach the shared path by its size alone, so the usual limits
        // come back now. The guard sets them once more at the end, which changes nothing.
        json::setParallelReadForTest(0, 0);

        // A day-sized reply, at the usual limits (more than 512 KiB: read shared).
        QByteArray big = "{\"success\":true,\"sales\":[";
        // Each sale takes about 120 bytes, so 6000 of them come to roughly 700,000 bytes, above
        // the 512 KiB mark. Every invoice number holds escaped quotes followed by a comma and a
        // bracket, which must not be taken for the end of an element.
        for (int i = 0; i < 6000; ++i) {
            if (i)
                big += ',';
            big += "{\"id\":" + QByteArray::number(i) +
                ",\"invoice_number\":\"RTL-\\\"x\\\",]\",\"total_amount\":273.5,"
                "\"items\":[{\"product_id\":3,\"quantity\":2}],\"customer\":null}";
        }
        big += "]}";
        checkAgainstLibrary(big);
        // Drops the final three characters, so the last sale, the array and the outer object are
        // all left open and the shared reading must refuse the text.
        checkAgainstLibrary(big.left(big.size() - 3));
    }

    // member gives null instead of failing, both for a value that is no object and for a key that
    // is not there, so callers can chain it without checking first.
    void memberOfNonObject()
    {
        QVERIFY(json::member(Json::array(), "a").is_null());
        QVERIFY(json::member(Json{{"a", 1}}, "b").is_null());
        QCOMPARE(json::member(Json{{"a", 1}}, "a").get<int>(), 1);
    }
};

// Tests of money and of what is shown beside it: rounding, Indian digit groups, the rupee sign,
// cleaned names and notes, and colours.
class MoneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
        QTest::newRow("half up") << 2.5 << 0 << "3";
        QTest::newRow("half away negative") << -2.5 << 0 << "-3";
        QTest::newRow("exact eighth") << 0.125 << 2 << "0.13";
        // As a double 2.675 lies slightly below the half, so rounding the stored value exactly
        // would give 2.67. The decimal number a person typed is what counts, hence 2.68.
        QTest::newRow("decimal half") << 2.675 << 2 << "2.68";
        QTest::newRow("carry") << 9.995 << 2 << "10.00";
        QTest::newRow("pad") << 1234.5 << 2 << "1234.50";
        // The sign is dropped when the rounded digits are all zero, so no -0.00 is shown.
        QTest::newRow("negative to zero") << -0.001 << 2 << "0.00";
        // Rounded once, from the full value. Going through three places first would make 1.005 and
        // then 1.01.
        QTest::newRow("below half") << 1.0049 << 2 << "1.00";
    }
    void fixed()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(money::fixed(value, decimals), expected);
    }

    // A line's value from whole paise and thousandths: what the sale request
    // carries equals what a person works out by hand.
    void lineValue_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("paise");
        // 0.35 - 0.1 - 0.1 comes out as 0.14999999999999997. Rounding it to 150 thousandths first
        // gives 3200 paise * 150 / 1000 = 480, with no trace of the binary error.
        QTest::newRow("stepped down twice") << 32.0 << 0.35 - 0.1 - 0.1 << qint64(480);
        // 3333 paise * 125 thousandths / 1000 = 416.625, which rounds to 417.
        QTest::newRow("a third of a rupee") << 33.33 << 0.125 << qint64(417);  // 4.16625
        QTest::newRow("half a paisa up") << 0.25 << 0.5 << qint64(13);         // 12.5 paise
        QTest::newRow("grams") << 95.0 << 0.001 << qint64(10);                 // 9.5 paise
        QTest::newRow("whole packs") << 2250.0 << 3.0 << qint64(675000);
        QTest::newRow("not a number") << std::nan("") << 2.0 << qint64(0);
    }
    void lineValue()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(qint64, paise);
        QCOMPARE(money::valuePaise(money::toPaise(price), money::toMilli(quantity)), paise);
        // Compared as printed JSON, not as doubles: QCOMPARE allows doubles a small difference,
        // whereas the printed text would reveal a stray last digit.
        QCOMPARE(json::dump(Json(money::valueOf(price, quantity))), json::dump(Json(money::fromPaise(paise))));
    }

    // The conversions in both directions: errors left by binary arithmetic disappear, halves go
    // away from zero, and infinity becomes 0 instead of an undefined integer conversion.
    void paiseAndThousandths()
    {
        QCOMPARE(money::toPaise(4.799999999999999), qint64(480));
        QCOMPARE(money::toPaise(0.125), qint64(13));
        QCOMPARE(money::toPaise(-0.125), qint64(-13));
        QCOMPARE(money::toMilli(0.14999999999999997), qint64(150));
        QCOMPARE(json::dump(Json(money::milli(0.35 - 0.1 - 0.1))), std::string("0.15"));
        QCOMPARE(json::dump(Json(money::paise(4.799999999999999))), std::string("4.8"));
        QCOMPARE(money::toPaise(std::numeric_limits<double>::infinity()), qint64(0));
    }

    void indian_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        // The last three digits form one group and the rest go in pairs: 1234567 splits into 12,
        // 34 and 567.
        QTest::newRow("lakhs") << 1234567.0 << 0 << "12,34,567";
        // Rounding comes before grouping: 12345678.9 becomes 12345679 and only then gets its
        // commas.
        QTest::newRow("crore rounding") << 12345678.9 << 0 << "1,23,45,679";
        QTest::newRow("thousands") << 1200.0 << 2 << "1,200.00";
        QTest::newRow("hundreds") << 999.0 << 0 << "999";
        QTest::newRow("negative") << -123456.0 << 0 << "-1,23,456";
    }
    void indian()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(money::indian(value, decimals), expected);
    }

    void rupees_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<int>("sign");
        QTest::addColumn<QString>("expected");
        // The enum values travel through the table as int, and rupees() casts them back before the
        // call.
        const int whole = int(money::Places::Whole), two = int(money::Places::Two),
                  unlessWhole = int(money::Places::TwoUnlessWhole);
        const int hyphen = int(money::Sign::Hyphen), minus = int(money::Sign::Minus), none = int(money::Sign::None);
        QTest::newRow("grouped") << 1234567.0 << whole << true << hyphen << "₹12,34,567";
        QTest::newRow("negative: sign before the symbol") << -1200.0 << whole << true << hyphen << "-₹1,200";
        QTest::newRow("minus sign") << -2.5 << whole << false << minus << QString::fromUtf8("\u2212₹3");
        QTest::newRow("minus after the symbol")
            << -200.4 << whole << false << int(money::Sign::MinusAfterSymbol) << QString::fromUtf8("₹\u2212200");
        QTest::newRow("minus after the symbol, positive")
            << 200.0 << whole << false << int(money::Sign::MinusAfterSymbol) << "₹200";
        QTest::newRow("without the sign") << -12.345 << two << false << none << "₹12.35";
        // The sign is decided after rounding: -0.4 becomes 0 and so carries no minus.
        QTest::newRow("rounds to zero: no sign") << -0.4 << whole << false << minus << "₹0";
        QTest::newRow("half away from zero") << 0.125 << two << false << hyphen << "₹0.13";
        QTest::newRow("plain, two places") << 1234.5 << two << false << hyphen << "₹1234.50";
        // TwoUnlessWhole leaves the paise out only when there are none: 250 is shown bare, while
        // 99.5 gets both places.
        QTest::newRow("two places unless whole: whole") << 250.0 << unlessWhole << false << hyphen << "₹250";
        QTest::newRow("two places unless whole: paise") << 99.5 << unlessWhole << false << hyphen << "₹99.50";
        QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << two << false << hyphen << "₹0.00";
    }
    void rupees()
    {
        QFETCH(double, value);
        QFETCH(int, places);
        QFETCH(bool, grouped);
        QFETCH(int, sign);
        QFETCH(QString, expected);
        QCOMPARE(money::rupees(value, money::Places(places), grouped ? money::Grouping::Indian : money::Grouping::None,
                               money::Sign(sign)),
                 expected);
    }

    // Names and notes as shown and printed: directional controls dropped,
    // printer controls folded, long text cut with "…", other scripts intact.
    void shownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        // The ellipsis is a single character and counts towards the limit: with a limit of 5, four
        // letters of the text remain before it.
        const QString ell(QChar(0x2026));
        QTest::newRow("plain") << "Paneer Tikka" << 120 << "Paneer Tikka";
        QTest::newRow("right-to-left override") << QString::fromUtf8("\u202ELIVE\u202C") << 120 << "LIVE";
        QTest::newRow("override mid-name") << QString::fromUtf8("Dal \u202EEVIL") << 120 << "Dal EVIL";
        QTest::newRow("isolates and marks")
            << QString::fromUtf8("\u2066a\u2067b\u2068c\u2069\u200E\u200F\u061C\u202A\u202B\u202Dd") << 120 << "abcd";
        QTest::newRow("Devanagari intact") << QString::fromUtf8("पनीर टिक्का (कम तीखा)") << 120
                                           << QString::fromUtf8("पनीर टिक्का (कम तीखा)");
        // Each run of control characters becomes one blank, and the run at the end leaves nothing
        // behind.
        QTest::newRow("printer controls fold") << QString::fromUtf8("no\x1B\x1Donion\r\n") << 120 << "no onion";
        QTest::newRow("cut with an ellipsis") << "abcdefghij" << 5 << "abcd" + ell;
        // A limit of 6 leaves five places, which take abc and both blanks. The blanks are then
        // dropped, so the result is shorter than the limit allows.
        QTest::newRow("no blank before the ellipsis") << "abc  defgh" << 6 << "abc" + ell;
        QTest::newRow("exactly at the limit") << "abcde" << 5 << "abcde";
        // "क्ष" is one character of three code units: a cut never splits it.
        QTest::newRow("cut before a conjunct") << QString::fromUtf8("कक्षा") << 3 << QString::fromUtf8("क") + ell;
        // Six code units come in, but the directional control is removed before measuring. Five
        // remain, which fits, so nothing is cut.
        QTest::newRow("controls count after cleaning") << QString::fromUtf8("\u202Eabcde") << 5 << "abcde";
    }
    void shownText()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(shown_text::fit(text, limit), shown);
    }

    // A very long paste is cut to exactly the limit, ellipsis included. Notes and names each have
    // a limit of their own.
    void longNoteIsBounded()
    {
        const QString pasted = QString(11088, QLatin1Char('x'));
        const QString note = shown_text::note(pasted);
        QCOMPARE(note.size(), shown_text::kMaxNoteChars);
        QVERIFY(note.endsWith(QChar(0x2026)));
        QCOMPARE(shown_text::name(pasted).size(), shown_text::kMaxNameChars);
    }

    // The server's own amount text, or the marker for one the till cannot believe.
    void storedRupees_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // Taken from the function itself, so the test does not depend on the marker's wording.
        const QString marker = money::unbelievableAmountText();
        // The stored text is shown as it came, not formatted again: 1550.0 keeps its single
        // decimal.
        QTest::newRow("as the server wrote it") << "1550.0" << "₹1550.0";
        QTest::newRow("zero") << "0" << "₹0";
        // The limit itself is still accepted; half a rupee more, a few rows down, already gives
        // the marker.
        QTest::newRow("at the bill limit") << "1000000000000" << "₹1000000000000";
        QTest::newRow("negative") << "-1550" << marker;
        QTest::newRow("huge negative") << "-1000000000000583.0" << marker;
        QTest::newRow("over the bill limit") << "1000000000000.5" << marker;
        QTest::newRow("NaN as text") << "NaN" << marker;
        QTest::newRow("infinity as text") << "inf" << marker;
        QTest::newRow("no number") << "12abc" << marker;
        QTest::newRow("empty") << "" << marker;
    }
    void storedRupees()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(money::storedRupees(stored), shown);
    }

    void opacity_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("alpha");
        // 0.7 * 255 = 178.5, rounded up to 179, which is 0xB3. In the same way 0.5 gives 127.5 and
        // then 128.
        QTest::newRow("0.7") << 0.7 << 0xB3;
        QTest::newRow("0.5") << 0.5 << 128;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("1") << 1.0 << 255;
        QTest::newRow("clamped") << 1.5 << 255;
    }
    void opacity()
    {
        QFETCH(double, opacity);
        QFETCH(int, alpha);
        QCOMPARE(colour::alphaFor(opacity), alpha);
        // The colour's own alpha, FF here, is replaced by the one worked out from the opacity,
        // while red, green and blue stay as they were.
        const QColor c = colour::withOpacity(0xFF10B981u, opacity);
        QCOMPARE(c.alpha(), alpha);
        // rgb() reports the alpha as opaque whatever it is, so the mask removes that byte before
        // comparing.
        QCOMPARE(c.rgb() & 0xFFFFFFu, 0x10B981u);
        const QColor white = colour::withOpacity(Qt::white, opacity);
        QCOMPARE(white.alpha(), alpha);
        QCOMPARE(white.rgb() & 0xFFFFFFu, 0xFFFFFFu);
    }

    // An accent too faint for its surface is lightened (dark) or deepened (light)
    // just enough; one that reads already is kept.
    void readableOn_data()
    {
        // Colours are written as 0xAARRGGBB. The kept column says whether the ink already reaches
        // a contrast of 4.5 on its surface and must therefore come back unchanged.
        QTest::addColumn<quint32>("ink");
        QTest::addColumn<quint32>("surface");
        QTest::addColumn<bool>("kept");
        QTest::newRow("purple on near-black") << 0xFF8E24AAu << 0xFF121212u << false;
        QTest::newRow("orange on white") << 0xFFFB8C00u << 0xFFFFFFFFu << false;
        QTest::newRow("white on near-black") << 0xFFFFFFFFu << 0xFF121212u << true;
        QTest::newRow("deep purple on white") << 0xFF7B1FA2u << 0xFFFFFFFFu << true;
    }
    void readableOn()
    {
        QFETCH(quint32, ink);
        QFETCH(quint32, surface);
        QFETCH(bool, kept);
        const QColor got = colour::readableOn(QColor::fromRgba(ink), QColor::fromRgba(surface), 4.5);
        QVERIFY(colour::contrast(got, QColor::fromRgba(surface)) >= 4.5);
        QCOMPARE(got == QColor::fromRgba(ink), kept);
        // A blend of the old ink and the result must still miss 4.5. If it passed, the colour
        // would have been moved further than it needed.
        if (!kept)  // moved only as far as it takes
            QVERIFY(colour::contrast(colour::mix(QColor::fromRgba(ink), got, 0.8), QColor::fromRgba(surface)) < 4.5);
    }
};

// Tests of date text and of file writes that replace what was there before.
class DatesAndFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dateForms()
    {
        QCOMPARE(dates::ymd(QDate(2025, 3, 7)), QStringLiteral("2025-03-07"));
        // The year is not padded to four digits, unlike the month and the day, which are padded to
        // two.
        QCOMPARE(dates::ymd(QDate(987, 12, 31)), QStringLiteral("987-12-31"));
        const QDateTime t(QDate(2025, 3, 7), QTime(14, 3, 5, 120));
        QCOMPARE(dates::isoLocal(t), QStringLiteral("2025-03-07T14:03:05.120"));
        // Digits beyond the milliseconds are accepted and cut off: .120456 is read as 120 ms.
        QCOMPARE(dates::parseIso(QStringLiteral("2025-03-07T14:03:05.120456"))->time(), QTime(14, 3, 5, 120));
        QVERIFY(!dates::parseIso(QStringLiteral("soon")));
        // A date without a time is accepted, but text left over after a date or a time makes the
        // whole value unreadable.
        QCOMPARE(dates::parseIso(QStringLiteral("2025-03-07"))->date(), QDate(2025, 3, 7));
        QVERIFY(!dates::parseIso(QStringLiteral("2025-03-07junk")));
        QVERIFY(!dates::parseIso(QStringLiteral("2025-03-07 14:05 xx")));
    }

    // The steps build on one another, each using the files the one before left behind, so their
    // order matters. The temporary folder and its contents go when dir is destroyed.
    void replacingWrites()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.json"));
        const QString b = dir.filePath(QStringLiteral("b.json"));
        QVERIFY(files::writeAtomic(a, "old"));
        QVERIFY(files::writeAtomic(a, "new"));
        QCOMPARE(*files::readAll(a), QByteArray("new"));
        QVERIFY(files::writeAtomic(b, "other"));
        // Source first, then target: b held other text and now matches a, which stays in place.
        QVERIFY(files::copyReplacing(a, b));
        QCOMPARE(*files::readAll(b), QByteArray("new"));
        // The text goes to the temporary path first and reaches a by way of it. Nothing may be
        // left at the temporary path afterwards.
        QVERIFY(files::writeVia(a + QStringLiteral(".tmp"), a, "third"));
        QVERIFY(!QFile::exists(a + QStringLiteral(".tmp")));
        // Unlike the copy above, this moves the file: b takes the new content and a is gone.
        QVERIFY(files::renameReplacing(a, b));
        QCOMPARE(*files::readAll(b), QByteArray("third"));
        QVERIFY(!QFile::exists(a));
        // The rename has already taken a away, so this shows that removing a file that is not
        // there counts as success.
        QVERIFY(files::removeIfExists(a));
    }
};

// A screen's timers rest while it is out of sight; back in sight, the work they
// repeat runs at once only when it fell due meanwhile.
class ScreenTimersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setShown_data()
    {
        QTest::addColumn<bool>("runningBefore");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("lastRun");  // -1 never, else the ms the work takes to fall due
        QTest::addColumn<bool>("runNow");
        QTest::addColumn<bool>("runningAfter");
        QTest::newRow("out of sight stops both") << true << false << 1 << false << false;
        QTest::newRow("back, never ran") << false << true << -1 << true << true;
        QTest::newRow("back, fell due") << false << true << 1 << true << true;
        QTest::newRow("back, ran lately") << false << true << 60000 << false << true;
        // The work is due by the clock here, yet no immediate run is wanted: the timers never
        // stopped, so the repeat comes by itself.
        QTest::newRow("shown again while running") << true << true << 1 << false << true;
        QTest::newRow("hidden again while stopped") << false << false << -1 << false << false;
    }
    void setShown()
    {
        QFETCH(bool, runningBefore);
        QFETCH(bool, shown);
        QFETCH(int, lastRun);
        QFETCH(bool, runNow);
        QFETCH(bool, runningAfter);
        QTimer poll, tick;
        // The interval of poll doubles as the time the work takes to fall due. The row that never
        // ran has no such time and gets a minute.
        poll.setInterval(lastRun < 0 ? 60000 : lastRun);
        tick.setInterval(60000);
        if (runningBefore) {
            poll.start();
            tick.start();
        }
        // A QElapsedTimer is invalid until it is started, and left that way it stands for work
        // that has never run.
        QElapsedTimer since;
        if (lastRun >= 0) {
            since.start();
            // Only the short intervals are waited out, so that the work really has fallen due. In
            // the 60000 row the call comes straight after start(), when the work is still fresh.
            if (lastRun < 60000)
                QVERIFY(QTest::qWaitFor([&] { return since.elapsed() >= lastRun; }));
        }
        // The result tells the caller whether to run the repeated work now. It follows the
        // interval of poll, the first timer in the list; tick is set to a minute in each row.
        QCOMPARE(screentimers::setShown(shown, {&poll, &tick}, since), runNow);
        QCOMPARE(poll.isActive(), runningAfter);
        QCOMPARE(tick.isActive(), runningAfter);
    }

    // A null entry stands for a timer that does not exist yet. The call then reports no work to
    // run and leaves the other timer stopped too, although the screen is shown.
    void notMadeYet()
    {
        QTimer tick;
        QVERIFY(!screentimers::setShown(true, {nullptr, &tick}, QElapsedTimer()));
        QVERIFY(!tick.isActive());
    }
};

// The .moc file included below holds the meta-object code for the Q_OBJECT classes. They are
// defined in a .cpp, not in a header, so it has to be included here, after their definitions.
POS_TEST_CLASS(JsonHelpersTest)
POS_TEST_CLASS(MoneyTest)
POS_TEST_CLASS(DatesAndFilesTest)
POS_TEST_CLASS(ScreenTimersTest)
#include "test_core_helpers.moc"
