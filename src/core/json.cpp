/*
 * Turns JSON text into values and reads those values leniently as text, numbers and flags. A parse
 * first goes through QuickReader, which may split a long array over threads; when that gives up,
 * the library's parser reads the whole text again through DepthLimited, and its result or error is
 * the one returned. Both paths stop at the same nesting limit, so the second read lets no deeper
 * text through. The conversion helpers answer a value of the wrong kind with nothing, a fallback
 * or an empty result. The split limits are process-wide and changed only by the test hook.
 */
#include "core/json.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace json {

namespace {

    // Forwards to `Base` and stops the parse at the first level past kMaxDepth.
    template <typename Base> struct DepthLimited : Base {
        using Base::Base;
        // Containers open at the moment, the newest included: with a limit of 2, "[[1]]" passes
        // and "[[[1]]]" stops at its third bracket.
        int depth = 0;
        // A refusal by enter() ends the parse without a call to parse_error, so this flag is the
        // only record of the reason.
        bool tooDeep = false;
        std::string message;  // the parser's own words for a syntax error

        bool enter()
        {
            if (++depth > kMaxDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        }
        // These methods hide the base's rather than override them. The parser is a template bound
        // to the type it is handed, so it must get a pointer to this type and not to the base. The
        // depth check comes first, so a container past the limit is not started in the base.
        bool start_object(std::size_t n) { return enter() && Base::start_object(n); }
        bool start_array(std::size_t n) { return enter() && Base::start_array(n); }
        bool end_object()
        {
            --depth;
            return Base::end_object();
        }
        bool end_array()
        {
            --depth;
            return Base::end_array();
        }
        template <class Exception> bool parse_error(std::size_t position, const std::string& token, const Exception& ex)
        {
            // Copied because the exception is not thrown on, and its text need not outlast this
            // call.
            message = ex.what();
            return Base::parse_error(position, token, ex);
        }
    };

    // Builds nothing: only checks the text and notes its outer kind.
    struct Checker {
        using number_integer_t = Json::number_integer_t;
        using number_unsigned_t = Json::number_unsigned_t;
        using number_float_t = Json::number_float_t;
        using string_t = Json::string_t;
        using binary_t = Json::binary_t;
        // Decided by the first event alone: "{}" sets it, while in "[{}]" the outer bracket has
        // already set `started` when the object opens.
        bool outerObject = false;
        bool started = false;
        bool scalar()
        {
            started = true;
            return true;
        }
        bool null() { return scalar(); }
        bool boolean(bool) { return scalar(); }
        bool number_integer(number_integer_t) { return scalar(); }
        bool number_unsigned(number_unsigned_t) { return scalar(); }
        bool number_float(number_float_t, const string_t&) { return scalar(); }
        bool string(string_t&) { return scalar(); }
        bool binary(binary_t&) { return scalar(); }
        bool start_object(std::size_t)
        {
            if (!started)
                outerObject = true;
            started = true;
            return true;
        }
        bool key(string_t&) { return true; }
        bool end_object() { return true; }
        bool start_array(std::size_t)
        {
            started = true;
            return true;
        }
        bool end_array() { return true; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
    };

    using DomParser = DepthLimited<nlohmann::detail::json_sax_dom_parser<Json>>;

    struct SplitLimits {
        qsizetype minBytes = 512 * 1024;  // an array at least this long (to the text's end) may be shared
        // With 256 per thread, 511 elements give 511 / 256 = 1 thread and are read in sequence;
        // 512 are the fewest that can be shared by two.
        int minItems = 256;               // elements per thread, at least
        int maxThreads = 4;
    };
    SplitLimits& splitLimits()
    {
        static SplitLimits limits;
        return limits;
    }

    // A direct reader for well-formed text, several times quicker than the
    // library's lexer on large replies. It builds the same values (kinds of
    // numbers, escapes, a repeated key's last value at its first place) and
    // gives up on anything it is not sure of: the library's parser then reads
    // the text again and has the last word, errors included.
    class QuickReader {
    public:
        // Holds pointers into the text and no copy of it, so the text must outlive the reader. A
        // reader serves for one read: after a failure its position and waiting members stay where
        // they were.
        explicit QuickReader(std::string_view text) : _p(text.data()), _end(text.data() + text.size()) { }

        bool read(Json& out)
        {
            skipSpace();
            if (_p < _end && static_cast<unsigned char>(*_p) == 0xEF)
                return false;  // a byte order mark: the library's rules
            if (!value(out, 0))
                return false;
            skipSpace();
            // Anything but white space after the value fails the read, so "1 2" is left for the
            // library to report.
            return _p == _end;
        }

    private:
        void skipSpace()
        {
            while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
                ++_p;
        }

        // Checks the word and not what follows it: in "truex" the caller finds the x where a
        // comma, a bracket or the end has to be.
        bool literal(std::string_view word)
        {
            if (size_t(_end - _p) < word.size() || std::string_view(_p, word.size()) != word)
                return false;
            _p += word.size();
            return true;
        }

        // `depth` counts the containers around this value, so a container is read at depth + 1 and
        // a scalar adds nothing. On false `out` may be half built or already hold a value whose
        // text did not match; the callers drop it.
        bool value(Json& out, int depth)
        {
            if (_p >= _end)
                return false;
            switch (*_p) {
            case '{':
                return object(out, depth + 1);
            case '[':
                return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!string(s))
                    return false;
                out = std::move(s);
                return true;
            }
            case 't':
                out = true;
                return literal("true");
            case 'f':
                out = false;
                return literal("false");
            case 'n':
                out = nullptr;
                return literal("null");
            default:
                return number(out);
            }
        }

        bool object(Json& out, int depth)
        {
            if (depth > kMaxDepth)
                return false;
            ++_p;
            out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            skipSpace();
            if (_p < _end && *_p == '}') {
                ++_p;
                return true;
            }
            // The members wait on a stack of their own and move in at the end,
            // at their exact count: an ordered object that grows copies each
            // member it holds (its keys are const), and keeps room to spare.
            const size_t base = _members.size();
            // Each object works above its own `base`. In {"x":1,"a":{"b":2}} x waits at index 0,
            // the inner object gets base 1, puts b there, moves it out and cuts the stack back to
            // 1; then a takes index 1.
            for (;;) {
                skipSpace();
                std::string key;
                if (_p >= _end || *_p != '"' || !string(key))
                    return false;
                skipSpace();
                if (_p >= _end || *_p != ':')
                    return false;
                ++_p;
                skipSpace();
                Json v;
                if (!value(v, depth))
                    return false;
                // As the library does: a repeated key keeps its place and takes the last value.
                const auto first = _members.begin() + std::ptrdiff_t(base);
                // Searched only once the value is read: nested objects push onto the same stack
                // and may move its storage, which would invalidate an iterator taken earlier.
                const auto same = std::find_if(first, _members.end(), [&](const auto& m) { return m.first == key; });
                if (same != _members.end())
                    same->second = std::move(v);
                else
                    _members.emplace_back(std::move(key), std::move(v));
                skipSpace();
                if (_p >= _end)
                    return false;
                if (*_p == '}') {
                    ++_p;
                    members.reserve(_members.size() - base);
                    for (size_t i = base; i < _members.size(); ++i)
                        members.emplace_back(std::move(_members[i].first), std::move(_members[i].second));
                    _members.resize(base);
                    return true;
                }
                if (*_p != ',')
                    return false;
                ++_p;
            }
        }

        bool array(Json& out, int depth)
        {
            if (depth > kMaxDepth)
                return false;
            ++_p;
            out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            skipSpace();
            if (_p < _end && *_p == ']') {
                ++_p;
                return true;
            }
            // Measured to the end of the text because the array's own end is not known yet. A
            // short array early in a long reply passes too, and the element count in shared() then
            // sends it back.
            if (_shareTries > 0 && _end - _p >= splitLimits().minBytes) {
                --_shareTries;  // each try scans the rest of the text once
                // NotTried leaves the position and `items` untouched, so the loop below can read
                // the array from its first element. Failed gives up the whole quick read.
                if (const Split done = shared(items, depth); done != Split::NotTried)
                    return done == Split::Done;
            }
            for (;;) {
                skipSpace();
                // The slot is added before its text is read. After a trailing comma, as in [1,],
                // value() meets the bracket, which starts no value, and the read fails.
                items.emplace_back();
                if (!value(items.back(), depth))
                    return false;
                skipSpace();
                if (_p >= _end)
                    return false;
                if (*_p == ']') {
                    ++_p;
                    return true;
                }
                if (*_p != ',')
                    return false;
                ++_p;
            }
        }

        enum class Split { NotTried, Done, Failed };

        // A long array of many elements (a day's sales) is read on several
        // threads: one quick pass finds where its elements start, then each
        // thread reads a run of them. Any doubt fails the whole read, which the
        // library's parser then repeats alone.
        Split shared(Json::array_t& items, int depth)
        {
            const SplitLimits limits = splitLimits();
            // Where each element's text starts, white space included: right after the opening
            // bracket, then after each comma at the outer level. The size is therefore the element
            // count; array() has dealt with the empty array before the call.
            std::vector<const char*> starts{_p};
            const char* p = _p;
            // Counts brackets without matching their kinds, so an element such as {] gets past
            // this scan; the thread that reads the element then fails on it.
            int nest = 0;
            for (; p < _end; ++p) {
                const char c = *p;
                // Strings are skipped whole, so commas and brackets inside them do not count. A
                // backslash takes the next character with it, which keeps an escaped quote from
                // ending the string.
                if (c == '"') {
                    for (++p; p < _end && *p != '"'; ++p)
                        if (*p == '\\' && p + 1 < _end)
                            ++p;
                    if (p >= _end)
                        return Split::Failed;
                } else if (c == '[' || c == '{') {
                    ++nest;
                } else if (c == ']' || c == '}') {
                    // A closing bracket with nothing open inside ends the array; the check after
                    // the loop requires it to be ] and not }.
                    if (nest == 0)
                        break;
                    --nest;
                } else if (c == ',' && nest == 0) {
                    starts.push_back(p + 1);
                }
            }
            if (p >= _end || *p != ']')
                return Split::Failed;
            const char* close = p;
            const size_t n = starts.size();
            // Read off the interface thread, the text leaves it a processor:
            // on a two-core till both busy reading would stop its frames.
            const QCoreApplication* app = QCoreApplication::instance();
            const int spare = app && QThread::currentThread() != app->thread() ? 1 : 0;
            // The smaller of two limits, by processors and by elements. 1000 elements on four
            // processors, read off the interface thread under the default limits: 4 - 1 = 3 and
            // 1000 / 256 = 3, so three threads, this one among them.
            const int threads =
                int(std::min<size_t>(size_t(std::clamp(QThread::idealThreadCount() - spare, 1, limits.maxThreads)),
                                     n / size_t(std::max(1, limits.minItems))));
            if (threads < 2)
                return Split::NotTried;
            std::vector<Json::array_t> parts;
            // Sized before a thread starts, so that neither vector moves while the threads write
            // to their own entries. The flags are char because vector<bool> packs its entries into
            // shared words, and writing neighbours from two threads would be a data race.
            parts.resize(size_t(threads));
            std::vector<char> ok(size_t(threads), char(0));
            auto read = [&](int t) {
                // The runs meet without gap or overlap, since one run's `to` is the next one's
                // `from`: 1000 elements over three threads give 0 to 333, 333 to 666 and 666 to
                // 1000.
                const size_t from = n * size_t(t) / size_t(threads);
                const size_t to = n * size_t(t + 1) / size_t(threads);
                const char* end = to < n ? starts[to] - 1 : close;  // before the comma that follows
                // An exception leaving a thread's function would end the program, so a failed
                // allocation, for instance, becomes a failed part instead.
                try {
                    QuickReader r(std::string_view(starts[from], size_t(end - starts[from])));
                    // A part reads its own long arrays in sequence, so threads do not start
                    // further threads.
                    r._shareTries = 0;
                    ok[size_t(t)] = r.run(parts[size_t(t)], depth, to - from);
                } catch (...) {
                    ok[size_t(t)] = 0;
                }
            };
            std::vector<std::thread> helpers;
            // Part 0 is kept for this thread. When starting a thread throws, t still names the
            // first part without one, and the loop after the catch reads from that part on.
            int t = 1;
            try {
                for (; t < threads; ++t)
                    helpers.emplace_back(read, t);
            } catch (...) {
                // No thread to be had: this one reads the rest.
            }
            for (; t < threads; ++t)
                read(t);
            read(0);
            // Comes before any return, as destroying a thread that is still joinable ends the
            // program. The flags and parts may be looked at only after it.
            for (std::thread& h : helpers)
                h.join();
            if (std::find(ok.begin(), ok.end(), 0) != ok.end())
                return Split::Failed;
            // Appending the parts by index restores the order of the text, whichever thread
            // finished first.
            items.reserve(n);
            for (Json::array_t& part : parts)
                for (Json& v : part)
                    items.push_back(std::move(v));
            // The parts were read by other readers, so this one's position has not moved yet and
            // is set past the closing bracket here.
            _p = close + 1;
            return Split::Done;
        }

        // `count` comma-separated values filling the whole text.
        bool run(Json::array_t& out, int depth, size_t count)
        {
            out.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                if (i > 0) {
                    if (_p >= _end || *_p != ',')
                        return false;
                    ++_p;
                }
                skipSpace();
                out.emplace_back();
                if (!value(out.back(), depth))
                    return false;
                skipSpace();
            }
            return _p == _end;
        }

        static int hex(char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        // Reads four hex digits, the highest first: 00e9 goes 0, 0, 14, then 14 * 16 + 9 = 233.
        // The position moves only when all four are good.
        bool codeUnit(unsigned& out)
        {
            if (_end - _p < 4)
                return false;
            out = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hex(_p[i]);
                if (h < 0)
                    return false;
                out = out * 16 + unsigned(h);
            }
            _p += 4;
            return true;
        }

        // Expects a code point up to U+10FFFF that is no surrogate, which string() sees to. U+20AC
        // takes three bytes: the top bits 0x2 give E2, the middle six give 82 and the last six
        // give AC.
        static void appendUtf8(std::string& s, unsigned cp)
        {
            if (cp < 0x80) {
                s += char(cp);
            } else if (cp < 0x800) {
                s += char(0xC0 | (cp >> 6));
                s += char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                s += char(0xE0 | (cp >> 12));
                s += char(0x80 | ((cp >> 6) & 0x3F));
                s += char(0x80 | (cp & 0x3F));
            } else {
                s += char(0xF0 | (cp >> 18));
                s += char(0x80 | ((cp >> 12) & 0x3F));
                s += char(0x80 | ((cp >> 6) & 0x3F));
                s += char(0x80 | (cp & 0x3F));
            }
        }

        // One well-formed UTF-8 sequence of two to four bytes at _p, copied.
        bool utf8(std::string& s)
        {
            const auto* u = reinterpret_cast<const unsigned char*>(_p);
            const size_t left = size_t(_end - _p);
            // A byte past the end counts as a mismatch, so a sequence cut off by the end of the
            // text fails. The tighter bounds on some second bytes shut out overlong forms (after
            // E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4).
            auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
                return i < left && u[i] >= lo && u[i] <= hi;
            };
            size_t n = 0;
            // A lead byte that no branch takes leaves n at 0: 80 to BF only continue a sequence,
            // C0 and C1 would start overlong forms, and F5 upwards lies beyond Unicode.
            const unsigned char b = u[0];
            if (b >= 0xC2 && b <= 0xDF)
                n = cont(1) ? 2 : 0;
            else if (b == 0xE0)
                n = cont(1, 0xA0) && cont(2) ? 3 : 0;
            else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
                n = cont(1) && cont(2) ? 3 : 0;
            else if (b == 0xED)
                n = cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
            else if (b == 0xF0)
                n = cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
            else if (b >= 0xF1 && b <= 0xF3)
                n = cont(1) && cont(2) && cont(3) ? 4 : 0;
            else if (b == 0xF4)
                n = cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
            if (n == 0)
                return false;
            s.append(_p, n);
            _p += n;
            return true;
        }

        bool string(std::string& s)
        {
            ++_p;  // the opening quote
            for (;;) {
                // Plain ASCII is appended in runs rather than byte by byte. A run ends at whatever
                // needs a decision: the closing quote, an escape, the start of a longer UTF-8
                // sequence, or a raw control character, which JSON does not allow in a string.
                const char* run = _p;
                while (_p < _end) {
                    const auto c = static_cast<unsigned char>(*_p);
                    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
                        break;
                    ++_p;
                }
                s.append(run, size_t(_p - run));
                if (_p >= _end)
                    return false;
                const auto c = static_cast<unsigned char>(*_p);
                if (c == '"') {
                    ++_p;
                    return true;
                }
                if (c < 0x20)
                    return false;
                if (c >= 0x80) {
                    if (!utf8(s))
                        return false;
                    continue;
                }
                // An escape.
                if (++_p >= _end)
                    return false;
                const char e = *_p++;
                switch (e) {
                case '"':
                    s += '"';
                    break;
                case '\\':
                    s += '\\';
                    break;
                case '/':
                    s += '/';
                    break;
                case 'b':
                    s += '\b';
                    break;
                case 'f':
                    s += '\f';
                    break;
                case 'n':
                    s += '\n';
                    break;
                case 'r':
                    s += '\r';
                    break;
                case 't':
                    s += '\t';
                    break;
                case 'u': {
                    unsigned cp = 0;
                    if (!codeUnit(cp))
                        return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return false;  // a low surrogate alone
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        unsigned low = 0;
                        if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                            return false;
                        _p += 2;
                        if (!codeUnit(low) || low < 0xDC00 || low > 0xDFFF)
                            return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(s, cp);
                    break;
                }
                default:
                    return false;
                }
            }
        }

        // Walks the JSON grammar to find where the number ends and only then converts that
        // stretch, because from_chars accepts spellings JSON does not, such as 01. The walk stops
        // after a leading 0, so the 1 is left over and the caller fails on it.
        bool number(Json& out)
        {
            const char* start = _p;
            const bool negative = _p < _end && *_p == '-';
            if (negative)
                ++_p;
            auto digits = [&] {
                const char* d = _p;
                while (_p < _end && *_p >= '0' && *_p <= '9')
                    ++_p;
                return _p - d;
            };
            if (_p >= _end)
                return false;
            if (*_p == '0')
                ++_p;
            else if (*_p >= '1' && *_p <= '9')
                digits();
            else
                return false;
            // The kind follows the spelling and not the value: 5 is stored unsigned, -5 signed,
            // 5.0 and 5e0 as doubles.
            bool whole = true;
            if (_p < _end && *_p == '.') {
                ++_p;
                whole = false;
                if (digits() == 0)
                    return false;
            }
            if (_p < _end && (*_p == 'e' || *_p == 'E')) {
                ++_p;
                whole = false;
                if (_p < _end && (*_p == '+' || *_p == '-'))
                    ++_p;
                if (digits() == 0)
                    return false;
            }
            // The library reads a whole number too big for its kind as a double;
            // left to it, as is any double that does not read exactly.
            if (whole && negative) {
                qint64 v = 0;
                const auto r = std::from_chars(start, _p, v);
                if (r.ec != std::errc() || r.ptr != _p)
                    return false;
                out = Json::number_integer_t(v);
                return true;
            }
            if (whole) {
                // Holds up to 18446744073709551615; one more makes from_chars report a range
                // error, and the read is given up.
                quint64 v = 0;
                const auto r = std::from_chars(start, _p, v);
                if (r.ec != std::errc() || r.ptr != _p)
                    return false;
                out = Json::number_unsigned_t(v);
                return true;
            }
            double v = 0;
            const auto r = std::from_chars(start, _p, v);
            if (r.ec != std::errc() || r.ptr != _p || !std::isfinite(v))
                return false;
            out = v;
            return true;
        }

        const char* _p;
        const char* _end;
        // Long arrays can nest, and each one that shared() turns down would cost another scan of
        // nearly the same text; this caps the scans for the whole read.
        int _shareTries = 4;
        std::vector<std::pair<std::string, Json>> _members;  // of the objects being read, innermost last
    };

}  // namespace

// `error` may be null and is written only on failure; after a success it still holds what the
// caller had in it.
std::optional<Json> parse(std::string_view text, QString* error)
{
    {
        // Scoped so that a half-built value is freed before the second read starts building its
        // own.
        Json quick;
        if (QuickReader(text).read(quick))
            return quick;
    }
    Json value;
    DomParser sax(value, /*allow_exceptions=*/false);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, /*strict=*/true);
    // A stop by the depth limit shows in `ok` alone: the DOM parser saw no syntax error, so
    // is_errored() stays false. That is also why tooDeep is looked at first when the message is
    // chosen.
    if (!ok || sax.is_errored() || value.is_discarded()) {
        if (error)
            *error = sax.tooDeep      ? QStringLiteral("The JSON text is nested too deeply")
                : sax.message.empty() ? QStringLiteral("The text is not valid JSON")
                                      : QString::fromStdString(sax.message);
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parse(const QByteArray& text, QString* error)
{
    return parse(std::string_view(text.constData(), size_t(text.size())), error);
}

// Checks the whole text without building a value, so an unclosed {"a":1 is refused although it
// begins as an object does. Text nested past the limit is refused as well.
bool isObjectText(std::string_view text)
{
    DepthLimited<Checker> sax;
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, /*strict=*/true);
    return ok && !sax.tooDeep && sax.outerObject;
}

std::optional<Json> parse(const QString& text) { return parse(text.toUtf8()); }

// Compact, with non-ASCII characters kept as UTF-8. Broken UTF-8 inside a string comes out as
// U+FFFD; the library's default handler would throw instead.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

QByteArray dumpBytes(const Json& value) { return QByteArray::fromStdString(dump(value)); }

// Returns a reference into `obj` or to one shared null, so `obj` must outlive the result. Lookups
// can be chained: a missing level gives null, and asking null for a member gives null again.
const Json& member(const Json& obj, std::string_view key)
{
    static const Json null;
    if (!obj.is_object())
        return null;
    auto it = obj.find(key);
    return it == obj.end() ? null : *it;
}

// Writes the shortest digits that read back as the same double and keeps whole values recognisable
// as doubles: 5 gives 5.0, 1e20 gives 100000000000000000000.0, and from 1e21 on the exponent form
// takes over with 1e+21.
QString doubleText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    const double a = std::fabs(v);
    // Zero is excluded by name; it would pass as a small value and come out as 0e+0 instead of
    // 0.0.
    if (v != 0.0 && (a < 1e-6 || a >= 1e21)) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        std::string s(buf, r.ptr);
        // "1e-07" -> "1e-7", "1.5e+21" kept with its sign.
        auto e = s.find('e');
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        // to_chars writes a sign after the e in every case, so the first character is the sign and
        // the rest are digits. The loop below keeps the last digit even if it is 0.
        char sign = exp[0];
        exp = exp.substr(1);
        while (exp.size() > 1 && exp[0] == '0')
            exp.erase(0, 1);
        return QString::fromStdString(mant + "e" + (sign == '-' ? "-" : "+") + exp);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    if (s.find('.') == std::string::npos)
        s += ".0";
    return QString::fromStdString(s);
}

// Whole numbers print without a point and doubles through doubleText, so 5 and 5.0 stay distinct.
// Null gives an empty text, and arrays and objects give their compact JSON.
QString textOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return toQ(value.get_ref<const std::string&>());
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float:
        return doubleText(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QString();
    default:
        return QString::fromStdString(dump(value));
    }
}

std::optional<double> toDouble(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Qt reads "inf" and "nan" as numbers with `ok` set, hence the second test.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Takes numbers and text that reads as one. A boolean is neither, so true gives nothing rather
// than 1.
std::optional<double> toDouble(const Json& value)
{
    if (value.is_number()) {
        const double v = value.get<double>();
        if (!std::isfinite(v))
            return std::nullopt;
        return v;
    }
    if (value.is_string())
        return toDouble(toQ(value.get_ref<const std::string&>()));
    return std::nullopt;
}

double doubleOr(const Json& value, double fallback) { return toDouble(value).value_or(fallback); }

// Fractions are cut towards zero, 2.9 to 2 and -2.9 to -2. What does not fit a qint64 gives
// nothing instead of wrapping or clamping.
std::optional<qint64> toInt(const Json& value)
{
    // Unsigned first (is_number_integer holds for both): 18446744073709551615 is no -1.
    if (value.is_number_unsigned()) {
        const quint64 u = value.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float() || value.is_string()) {
        if (value.is_string()) {
            bool ok = false;
            // Tried before the double, which holds whole numbers exactly only up to 2^53:
            // "9007199254740993" would turn into 9007199254740992. Text such as "12.7" fails here
            // and becomes 12 below.
            const qint64 i = toQ(value.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
            if (ok)
                return i;
        }
        auto d = toDouble(value);
        // Converting a double outside qint64's range is undefined in C++. The limit stays below
        // 2^63, about 9.22e18, so values between the two are refused as well.
        if (!d || std::fabs(*d) > 9.0e18)
            return std::nullopt;
        return qint64(std::trunc(*d));
    }
    return std::nullopt;
}

qint64 intOr(const Json& value, qint64 fallback) { return toInt(value).value_or(fallback); }

// True for true, for a number equal to 1 and for the text "true" or "1" in whatever case and
// padding. Everything else is false, including 2, "yes" and null.
bool flagOf(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 1.0;
    if (value.is_string()) {
        const QString t = toQ(value.get_ref<const std::string&>()).trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("1");
    }
    return false;
}

// Stricter than textOf: booleans, null, arrays and objects give the fallback. An empty string is
// still a string and comes back empty.
QString textOr(const Json& value, const QString& fallback)
{
    if (value.is_string() || value.is_number())
        return textOf(value);
    return fallback;
}

// Keeps one entry per element, so positions match the array: ["a", null, 2] gives "a", an empty
// text and "2". What is not an array gives an empty list.
QStringList toStringList(const Json& value)
{
    QStringList out;
    if (!value.is_array())
        return out;
    for (const auto& v : value)
        out << textOf(v);
    return out;
}

Json fromStringList(const QStringList& list)
{
    Json arr = Json::array();
    for (const auto& s : list)
        arr.push_back(toStd(s));
    return arr;
}

// For tests (declared there): small limits send small arrays to the shared read.
void setParallelReadForTest(qsizetype minBytes, int minItems);
void setParallelReadForTest(qsizetype minBytes, int minItems)
{
    // Zero or less restores the default, read from a fresh SplitLimits, so a test can undo its
    // change with (0, 0). maxThreads is not touched.
    splitLimits().minBytes = minBytes > 0 ? minBytes : SplitLimits().minBytes;
    splitLimits().minItems = minItems > 0 ? minItems : SplitLimits().minItems;
}

}  // namespace json
