// Writes a large synthetic data set for the converter and builder benchmarks: the
// raw index of all nine index sources in their own formats, with the Local2Canon
// and Sheet-Offsets maps of the books they yield, canonical names, correction files,
// a canonical-to-file map and a YouTube index, laid out like the package data. Next
// to it a configuration directory and a user data directory as a first start would
// leave them, so that a converter runs on it unchanged:
//
//   TARNWICK_PACKAGE_DATA=OUT/package-data tarnwick_qt do_velk OUT/conf OUT/userdata
//
// The same seed gives the same files. Titles come from a fixed word list: a pool of
// distinct titles drawn with a Zipf-like weight, so that common titles repeat across
// books and sources as in real indexes, and a share of rows gets the noise that real
// raw indexes carry (item numbers, keys, moved articles, capitals, stray blanks).

#include "index/sources/dunthorpe_books.h"

#include <QString>
#include <QSysInfo>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The count of 150 is part of the type: a removed word would still compile but leave an empty
// entry at the end, which shows up as stray blanks in titles. Neither "The" nor "A" is in the
// list, so a pool title that begins with one of them has it as an article from TitlePool; noisy()
// and write_canonical() rely on that.
constexpr std::array<std::string_view, 150> title_words = {
    "Love",      "Blue",    "Moon",     "Night",    "Day",    "Heart",    "Dream",     "Song",
    "Time",      "River",   "Rain",     "Summer",   "Autumn", "Winter",   "Spring",    "Street",
    "Town",      "Home",    "Road",     "Train",    "Star",   "Sun",      "Sky",       "Sea",
    "Shore",     "Harbour", "Island",   "Garden",   "Rose",   "Lady",     "Baby",      "Sweet",
    "Honey",     "Sugar",   "Rhythm",   "Swing",    "Blues",  "Rag",      "Stomp",     "Shuffle",
    "Waltz",     "Ballad",  "Serenade", "Lullaby",  "Melody", "Bounce",   "Strut",     "Drag",
    "Boogie",    "Mood",    "Memory",   "Goodbye",  "Hello",  "Tomorrow", "Yesterday", "Tonight",
    "Morning",   "Evening", "Midnight", "Twilight", "Shadow", "Light",    "Fire",      "Smoke",
    "Wind",      "Snow",    "Cloud",    "Bird",     "Dove",   "Lark",     "Robin",     "Rooster",
    "Kitten",    "Tiger",   "Lion",     "Bell",     "Drum",   "Horn",     "Piano",     "Fiddle",
    "Banjo",     "Dance",   "Walk",     "Talk",     "Kiss",   "Smile",    "Tears",     "Eyes",
    "Hands",     "Arms",    "Wings",    "Gold",     "Silver", "Velvet",   "Satin",     "Lace",
    "Paper",     "Glass",   "Candle",   "Lantern",  "Window", "Door",     "Corner",    "Avenue",
    "Boulevard", "Bridge",  "Valley",   "Mountain", "Meadow", "Prairie",  "Canyon",    "Desert",
    "Old",       "New",     "Little",   "Big",      "Lonely", "Happy",    "Crazy",     "Lazy",
    "Gentle",    "Wild",    "Quiet",    "Lucky",    "Golden", "Easy",     "Slow",      "Fast",
    "Hot",       "Cool",    "Dear",     "My",       "Your",   "Our",      "Every",     "Some",
    "All",       "Only",    "Just",     "Once",     "Again",  "Forever",  "Away",      "Along",
    "Over",      "Under",   "Down",     "Up",       "Of",     "In",
};

// Adjective, noun and kind give 24 x 16 x 8 = 3072 names, and the optional "Vol 1" to "Vol 9"
// raises that to 30720. A run over all nine sources takes 567 of them, so the retry loop in
// unique_book_name() ends quickly; much shorter lists would make it slow or endless.
constexpr std::array<std::string_view, 24> book_adjectives = {
    "Amber",  "Ashen",   "Birch",  "Cobalt", "Copper", "Crimson", "Dusky", "Emerald",
    "Frost",  "Granite", "Hazel",  "Indigo", "Jasper", "Lunar",   "Maple", "Misty",
    "Orchid", "Pewter",  "Quince", "Russet", "Sable",  "Tawny",   "Umber", "Willow"};
constexpr std::array<std::string_view, 16> book_nouns = {
    "Harbour", "Meadow", "Bridge", "Lantern", "Valley",  "Hollow", "Ferry",  "Tower",
    "Garden",  "Market", "Corner", "Station", "Orchard", "Quarry", "Summit", "Wharf"};
constexpr std::array<std::string_view, 8> book_kinds = {"Fake Book",   "Real Book", "Songbook",
                                                        "Lead Sheets", "Standards", "Jazz Book",
                                                        "Folio",       "Charts"};

constexpr std::array<std::string_view, 20> first_names = {
    "Ada",   "Bert",  "Clara", "Dexter", "Edna", "Floyd", "Greta",   "Homer", "Irma",   "Jules",
    "Kitty", "Lloyd", "Mabel", "Noble",  "Opal", "Percy", "Queenie", "Rufus", "Stella", "Tobias"};
constexpr std::array<std::string_view, 20> last_names = {
    "Abernathy", "Birchfield", "Calloway", "Dunmore",   "Ellery",   "Fairbanks",    "Goodwin",
    "Hartley",   "Ingram",     "Jessup",   "Kimball",   "Lockwood", "Merriweather", "Northcott",
    "Oakes",     "Pemberton",  "Quimby",   "Radcliffe", "Sterling", "Thackeray"};

// Marks that noisy() puts behind a title, in both bracket styles and with one that is no key but
// an instrument.
constexpr std::array<std::string_view, 9> keys = {"[Bb]", "[Eb]", "[F]", "(C)",   "(Eb)",
                                                  "(Bb)", "(Gm)", "(D)", "[Bass]"};

// One engine feeds the whole data set, so the order of draws is part of the output: one more or
// one fewer draw changes everything generated after it. uniform() and chance() build their
// distribution anew per call, which leaves the engine as the only state carried between them.
class Rng {
public:
    explicit Rng(unsigned long long seed) : m_engine(seed) {}
    // Both ends are included, and lo must not be greater than hi.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_engine); }
    // The number drawn lies in [0, 1), so p is the share of calls that give true, and a p of 0
    // gives none.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_engine) < p; }
    // The container must not be empty, or the range would be 0 to -1. The result is a reference
    // into the container, so it lives only as long as that does.
    template <typename C> const auto &pick(const C &c)
    {
        return c[static_cast<size_t>(uniform(0, static_cast<int>(c.size()) - 1))];
    }
    // Lets TitlePool's own distribution draw from the same sequence as the other methods.
    std::mt19937_64 &engine() { return m_engine; }

private:
    std::mt19937_64 m_engine;
};

// The distinct titles of the data set, each already in normalised form, and a
// Zipf-like draw over them.
class TitlePool {
public:
    // Draws until `count` distinct titles exist. Repeats are dropped but have used up their draws.
    // There are only 150 one-word titles, so a large pool fills up from the titles of two to five
    // words.
    TitlePool(Rng &rng, size_t count)
    {
        std::set<std::string> seen;
        while (m_titles.size() < count) {
            std::string title;
            // Two draws in ten give a single word, the rest two to five words.
            const int words = rng.uniform(1, 10) <= 2 ? 1 : rng.uniform(2, 5);
            // A single word gets no article. Of the longer titles 12 % get one, and 70 % of those
            // get "The".
            if (words > 1 && rng.chance(0.12))
                title = rng.chance(0.7) ? "The " : "A ";
            for (int i = 0; i < words; ++i) {
                if (i)
                    title += ' ';
                title += rng.pick(title_words);
            }
            if (seen.insert(title).second)
                m_titles.push_back(title);
        }
        // The weight falls with the position i as 1 / (i + 1)^0.8: the first title has weight 1,
        // the tenth about 0.16, so the first comes up roughly six times as often. There is one
        // weight per title, which keeps the drawn index inside m_titles; the titles must not
        // change after this.
        std::vector<double> weights(m_titles.size());
        for (size_t i = 0; i < weights.size(); ++i)
            weights[i] = 1.0 / std::pow(static_cast<double>(i + 1), 0.8);
        m_draw = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    }
    // Gives the clean title. The caller adds noise to a copy, so the pool stays as it was built.
    const std::string &draw(Rng &rng) { return m_titles[m_draw(rng.engine())]; }
    const std::vector<std::string> &titles() const { return m_titles; }

private:
    std::vector<std::string> m_titles;
    std::discrete_distribution<size_t> m_draw;
};

// A raw title as an index source would write the pool title.
std::string noisy(Rng &rng, std::string title)
{
    // One number out of 1000 picks at most one kind of noise, by cumulative limits: below 40 is 4
    // %, 40 to 59 is 2 %, and so on. From 190 on, which is 81 % of the calls, the title is
    // returned unchanged. A new kind needs its own range between the limits.
    const int r = rng.uniform(0, 999);
    if (r < 40) {
        title = std::to_string(rng.uniform(1, 60)) + (rng.chance(0.5) ? " - " : " ") + title;
    } else if (r < 60) {
        title += " (" + std::to_string(rng.uniform(1, 3)) + ")";
    } else if (r < 80) {
        title += " " + std::string(rng.pick(keys));
    } else if (r < 110) {
        // "The Blue Moon" becomes "Blue Moon, The" or "Blue Moon (The)", and "A Blue Moon" becomes
        // "Blue Moon, A". A title without an article passes unchanged. The comma form is what
        // makes csv_field() quote titles in the comma-separated sources.
        if (title.rfind("The ", 0) == 0)
            title = title.substr(4) + (rng.chance(0.5) ? ", The" : " (The)");
        else if (title.rfind("A ", 0) == 0)
            title = title.substr(2) + ", A";
    } else if (r < 140) {
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    } else if (r < 160) {
        std::transform(title.begin(), title.end(), title.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    } else if (r < 180) {
        // "Blue Moon" becomes "Blue  Moon ", with a doubled blank inside and one at the end; a
        // one-word title gets only the blank at the end.
        const size_t blank = title.find(' ');
        if (blank != std::string::npos)
            title.insert(blank, " ");
        title += ' ';
    } else if (r < 190) {
        // Only the first lower-case e is replaced, and the one byte becomes two in UTF-8. As a
        // title gets one kind of noise, the bytewise case changes above never meet these two
        // bytes.
        const size_t e = title.find('e');
        if (e != std::string::npos)
            title.replace(e, 1, "\xc3\xa9"); // e with acute accent
    }
    return title;
}

// Quotes a field only when it holds the separator, a quote or a line break, and doubles the quotes
// inside. So "Blue Moon, The" is quoted in a comma file and left bare in a semicolon file. Blanks
// at the ends do not cause quoting and are written as they are.
std::string csv_field(const std::string &field, char sep)
{
    if (field.find_first_of(std::string{sep, '"', '\n', '\r'}) == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Writes one separator fewer than there are fields: a single field gives a row with no separator,
// while an empty last field leaves the row ending in one. Callers pass a braced list, whose
// elements are evaluated from left to right, so the random draws inside it happen in column order.
std::string csv_row(const std::vector<std::string> &fields, char sep = ',')
{
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            row += sep;
        row += csv_field(fields[i], sep);
    }
    return row + '\n';
}

// The path needs a folder part, which is created when absent. Binary mode keeps each "\n" a single
// byte on every platform. A failed open also sets the stream's error state, so the one test after
// the write covers both.
void write_file(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Same contract as write_file(), for compressed output. The text goes out in a single gzwrite
// call, whose length is an unsigned int, so the cast bounds the size of the text.
void write_gzip(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    gzFile gz = gzopen(path.string().c_str(), "wb9");
    if (!gz)
        throw std::runtime_error("cannot write " + path.string());
    // gzwrite returns 0 on an error and also for a length of 0, so an empty text is counted as
    // written without a call.
    const bool ok =
        text.empty() || gzwrite(gz, text.data(), static_cast<unsigned>(text.size())) > 0;
    // gzclose comes first in the condition so that it runs even after a failed write. It also
    // flushes the remaining data, so its result decides whether the file is complete.
    if (gzclose(gz) != Z_OK || !ok)
        throw std::runtime_error("cannot write " + path.string());
}

// Turns each run of blanks and tabs into one blank and drops those at both ends. Leading ones
// vanish because nothing is added while `out` is empty; of a trailing run one blank is left, which
// the last loop removes.
std::string collapsed(const std::string &name)
{
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t') {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Escapes quotes and backslashes only. Control characters would pass through and break the JSON,
// so callers must not hand them in; pool titles and video ids hold none.
std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The running sheet number of one book. Makers create a new one per book, so each book starts at
// sheet 1.
struct Sheets {
    int next = 1;
    // Returns the current number and moves on by 1 to 3, so sheets rise strictly and leave gaps of
    // up to two. With next = 1 and a draw of 3 it returns "1", and the next call returns "4". A
    // row with an empty sheet field does not call this and uses up no number.
    std::string take(Rng &rng)
    {
        const std::string sheet = std::to_string(next);
        next += rng.uniform(1, 3);
        return sheet;
    }
};

// One source's outputs besides its raw files.
struct SourceData {
    // The makers fill this struct by position, so the order of the members must match their braced
    // lists. The name also stands in rows.txt and in the heading of Sheet-Offsets.txt.
    std::string name;
    fs::path dir;
    std::vector<std::string> yielded;  // local names with entries, in creation order
    std::vector<std::string> excluded; // names for Local-Exclusions.txt
    std::string sheet_offsets;         // text of Sheet-Offsets.txt when made here
    long rows = 0;                     // raw rows the converter reads

    // A book with entries, or (`exclude`) one that the exclusion list names.
    void add_book(const std::string &book, bool exclude)
    {
        (exclude ? excluded : yielded).push_back(book);
    }
};

// Holds the shared pools (titles, canonical names, composers) and the makers, one per source. A
// maker writes its raw files at once and returns a SourceData, from which run() then writes the
// maps.
class Generator {
public:
    // The pool holds a fifth as many titles as a source has rows, and at least 200: 100000 rows
    // give 20000 titles, 500 rows give 200 rather than 100. That is why titles repeat within and
    // across the sources.
    Generator(unsigned long long seed, long rows, fs::path out, std::set<std::string> only)
        : m_rng(seed), m_rows(rows), m_out(std::move(out)), m_only(std::move(only)),
          m_pool(m_rng, static_cast<size_t>(std::max(200L, rows / 5)))
    {
        // Canonical names come from the same set of used names as the local ones, so a generated
        // local name does not equal a canonical one by chance.
        for (int i = 0; i < 160; ++i)
            m_canonicals.push_back(unique_book_name());
        // 300 draws from 20 x 20 = 400 possible pairs; a pair may occur more than once, which only
        // makes that composer more frequent.
        for (int i = 0; i < 300; ++i)
            m_composers.emplace_back(std::string(m_rng.pick(first_names)),
                                     std::string(m_rng.pick(last_names)));
    }

    // The order matters: the makers need m_pkg, the maps need what the makers return, and the user
    // data is a copy of the finished package folders. A failure on the way leaves a partly filled
    // folder, which the check below refuses on the next try until it is emptied.
    void run(const fs::path &template_path)
    {
        // Never write over someone's files: the folder must be new or empty.
        if (fs::exists(m_out) && !fs::is_empty(m_out))
            throw std::runtime_error("output folder " + m_out.string() + " is not empty");
        m_pkg = m_out / "package-data";
        std::vector<SourceData> sources;
        const std::pair<const char *, SourceData (Generator::*)()> makers[] = {
            {"Orvalle", &Generator::orvalle},
            {"Buffalo", &Generator::buffalo},
            {"ExtractedIndex", &Generator::extractedindex},
            {"Brenmoor", &Generator::brenmoor},
            {"Dunthorpe", &Generator::dunthorpe},
            {"Velk", &Generator::velk},
            {"Skrivarna", &Generator::skrivarna},
            {"StompBox", &Generator::stompbox},
            {"User", &Generator::user}};
        // Names are checked before a maker runs, so a misspelt source ends the run with nothing
        // written. The comparison is exact, including case.
        for (const std::string &name : m_only) {
            if (std::none_of(std::begin(makers), std::end(makers),
                             [&](const auto &maker) { return name == maker.first; }))
                throw std::runtime_error("unknown source " + name + " in --sources");
        }
        // Sources are made in the order of the table, whatever order was asked for. They share one
        // random sequence, so a source made alone gets other titles and books than the same source
        // in a full run with the same seed.
        for (const auto &[name, make] : makers) {
            if (m_only.empty() || m_only.count(name))
                sources.push_back((this->*make)());
        }
        std::string counts;
        std::string book_list = "Synthetic benchmark books\n=========================\n";
        for (SourceData &s : sources) {
            write_maps(s);
            counts += s.name + ' ' + std::to_string(s.rows) + '\n';
            book_list += '\n' + s.name + " (" + std::to_string(s.yielded.size()) + " books)\n";
            for (const std::string &book : s.yielded)
                book_list += "    " + book + '\n';
        }
        write_file(m_pkg / "Book-Lists" / "Synthetic-Books.txt", book_list);
        write_canonical();
        write_youtube();
        write_configuration(template_path);
        make_user_data();
        // Written last, so rows.txt stands in the folder only when the steps before it succeeded.
        // It lies beside package-data and is therefore not part of the user data copy.
        write_file(m_out / "rows.txt", counts);
    }

private:
    // Draws until the name is new to this run, which keeps books of different sources from sharing
    // a local name by accident.
    std::string unique_book_name()
    {
        for (;;) {
            std::string name = std::string(m_rng.pick(book_adjectives)) + ' ' +
                               std::string(m_rng.pick(book_nouns)) + ' ' +
                               std::string(m_rng.pick(book_kinds));
            if (m_rng.chance(0.3))
                name += " Vol " + std::to_string(m_rng.uniform(1, 9));
            if (m_book_names.insert(name).second)
                return name;
        }
    }

    // A local name gets its canonical name on first use and keeps it afterwards. The draw is with
    // replacement from 160 names, so several local names, also from different sources, end up at
    // the same canonical one.
    std::string canonical_for(const std::string &local)
    {
        auto [it, added] = m_local_canon.try_emplace(local, std::string());
        if (added)
            it->second = m_rng.pick(m_canonicals);
        return it->second;
    }

    std::string title() { return noisy(m_rng, m_pool.draw(m_rng)); }
    // The comma in "Calloway, Edna" makes csv_field() quote this form in a comma file; the form
    // with the first name in front needs no quotes.
    std::string composer_last_first()
    {
        const auto &c = m_rng.pick(m_composers);
        return c.second + ", " + c.first;
    }
    std::string composer_first_last()
    {
        const auto &c = m_rng.pick(m_composers);
        return c.first + ' ' + c.second;
    }

    // Folders for walked files: a few levels deep, so the walk has work to do.
    fs::path nested(const fs::path &raw, int i)
    {
        // The depth goes by i % 4: 4 lies in the raw folder itself, 5 in Set-5, 6 in Set-6/Scans
        // and 7 in Archive/2007/Boxed.
        switch (i % 4) {
        case 0:
            return raw;
        case 1:
            return raw / ("Set-" + std::to_string(i % 7));
        case 2:
            return raw / ("Set-" + std::to_string(i % 7)) / "Scans";
        default:
            return raw / "Archive" / std::to_string(2000 + i % 13) / "Boxed";
        }
    }

    // The Orvalle and StompBox layouts: a file per book, found by walking, with one
    // excluded book, one draft whose name begins with "," and one ".CSV" file.
    template <typename RowFn> SourceData walked(const std::string &source, int books, RowFn row_fn)
    {
        SourceData s{source, m_pkg / "Index-Sources" / source, {}, {}, {}, 0};
        const fs::path raw = s.dir / "Raw-Index";
        // The division drops the remainder, and the floor of 1 keeps small runs from making empty
        // books: 100000 rows give 2000 in each of 50 books, while 30 rows still give 50 books of
        // one row.
        const long per_book = std::max(1L, m_rows / books);
        for (int b = 0; b < books; ++b) {
            const std::string book = unique_book_name();
            std::string text;
            Sheets sheets;
            for (long r = 0; r < per_book; ++r)
                text += row_fn(sheets);
            write_file(nested(raw, b) / (book + ".csv"), text);
            s.rows += per_book;
            s.yielded.push_back(book);
        }
        // These three extra files hold one row each and are left out of s.rows. Only the first is
        // named in the exclusion list; the other two appear in no list or map at all.
        const std::string excluded = unique_book_name();
        Sheets sheets;
        write_file(raw / (excluded + ".csv"), row_fn(sheets));
        s.excluded.push_back(excluded);
        write_file(raw / ("," + unique_book_name() + ".csv"), row_fn(sheets));
        write_file(raw / (unique_book_name() + ".CSV"), row_fn(sheets));
        return s;
    }

    SourceData orvalle()
    {
        // The row function gives the text of one row with its line end, and must return
        // std::string on each path because the lambda has a single deduced type. About 1 % of the
        // rows are "#" lines, and these use no sheet number.
        return walked("Orvalle", 50, [this](Sheets &sheets) {
            if (m_rng.chance(0.01))
                return "# " + m_pool.draw(m_rng) + " continued overleaf\n";
            std::string line = csv_row({title(), m_rng.chance(0.01) ? "" : sheets.take(m_rng)});
            if (m_rng.chance(0.005))
                line += '\n'; // an empty line is no row
            return line;
        });
    }

    SourceData stompbox()
    {
        return walked("StompBox", 50, [this](Sheets &sheets) {
            // One row in 200 has the title alone and one in 200 ends in an empty sheet field; the
            // others carry all three fields.
            const int r = m_rng.uniform(0, 199);
            if (r == 0)
                return csv_row({title()}); // no sheet field at all
            if (r == 1)
                return csv_row({title(), "SB", ""});
            return csv_row({title(), "SB", sheets.take(m_rng)});
        });
    }

    // All 60 books share one compressed file, so the excluded book's rows stand among the others
    // and count in s.rows: 100000 / 60 gives 1666 per book, 99960 in all.
    SourceData buffalo()
    {
        SourceData s{"Buffalo", m_pkg / "Index-Sources" / "Buffalo", {}, {}, {}, 0};
        std::vector<std::string> books;
        for (int b = 0; b < 60; ++b)
            books.push_back(unique_book_name());
        // The prefix goes on after the name was drawn. The raw rows keep the double blank while
        // the yielded name below is collapsed, so the maps hold the single-blank form.
        books[7] = "Double  Spaced " + books[7]; // collapses in the book file
        s.excluded.push_back(books.back());
        std::string text;
        const long per_book = std::max(1L, m_rows / static_cast<long>(books.size()));
        for (const std::string &book : books) {
            Sheets sheets;
            for (long r = 0; r < per_book; ++r) {
                // Of ten rows, three have "-" as lyricist, one "--", one an empty field and five a
                // name.
                const int l = m_rng.uniform(0, 9);
                const std::string lyricist = l < 3   ? "-"
                                             : l < 4 ? "--"
                                             : l < 5 ? ""
                                                     : composer_last_first();
                text +=
                    csv_row({book, title(), sheets.take(m_rng), composer_last_first(), lyricist});
            }
            s.rows += per_book;
            if (book != books.back())
                s.yielded.push_back(collapsed(book));
        }
        write_gzip(s.dir / "Raw-Index" / "buffalo-index.csv.gz", text);
        return s;
    }

    SourceData extractedindex()
    {
        SourceData s{"ExtractedIndex", m_pkg / "Index-Sources" / "ExtractedIndex", {}, {}, {}, 0};
        std::string text;
        const int books = 40;
        const long per_book = std::max(1L, m_rows / books);
        for (int b = 0; b < books; ++b) {
            const std::string book = unique_book_name();
            // Every fifth book has an empty folder field; the others are spread over the shelves
            // by b % 6. The ".pdf" stands only in the raw row, so the yielded name is without it.
            const std::string rpath = b % 5 == 0 ? "" : "Fakebooks/Shelf-" + std::to_string(b % 6);
            Sheets sheets;
            for (long r = 0; r < per_book; ++r) {
                std::string t = m_rng.chance(0.01) ? "" : title();
                if (!t.empty() && m_rng.chance(0.03))
                    t += m_rng.chance(0.5) ? " A" : " B"; // a tune over two pages
                text += csv_row(
                    {rpath, book + ".pdf", t, m_rng.chance(0.01) ? "" : sheets.take(m_rng)});
            }
            s.rows += per_book;
            // The last book goes to the exclusion list. Its rows are in the shared file and stay
            // in the row count.
            s.add_book(book, b == books - 1);
        }
        write_file(s.dir / "Raw-Index" / "extracted.csv", text);
        return s;
    }

    SourceData brenmoor()
    {
        SourceData s{"Brenmoor", m_pkg / "Index-Sources" / "Brenmoor", {}, {}, {}, 0};
        std::string text;
        const int books = 80;
        const long per_book = std::max(1L, m_rows / books);
        for (int b = 0; b < books; ++b) {
            std::string book = unique_book_name();
            // The line has no quoting, and the book is a single word so that a blank can end it:
            // "Amber Ferry Folio" becomes "AmberFerryFolio". The yielded name is this short form
            // too.
            book.erase(std::remove(book.begin(), book.end(), ' '), book.end());
            Sheets sheets;
            for (long r = 0; r < per_book; ++r) {
                std::string t = title();
                // A tab is one of the two gaps between title and book, so none may remain within a
                // title. Titles can still hold double blanks from noisy(), which means that the
                // two-blank gap is not unique in the line; book and sheet are its last two words.
                std::replace(t.begin(), t.end(), '\t', ' ');
                text +=
                    t + (m_rng.chance(0.1) ? "\t" : "  ") + book + ' ' + sheets.take(m_rng) + '\n';
            }
            s.rows += per_book;
            s.add_book(book, b == books - 1);
        }
        write_file(s.dir / "Raw-Index" / "index.raw", text);
        return s;
    }

    SourceData dunthorpe()
    {
        SourceData s{"Dunthorpe", m_pkg / "Index-Sources" / "Dunthorpe", {}, {}, {}, 0};
        const fs::path raw = s.dir / "Raw-Index";
        // Here the table sets the number of books, their names and their column counts, so this
        // source draws no book names.
        const long per_book =
            std::max(1L, m_rows / static_cast<long>(dunthorpe_books::column_table.size()));
        int i = 0;
        for (const auto &entry : dunthorpe_books::column_table) {
            std::string book;
            for (char16_t c : entry.name)
                book += static_cast<char>(c); // the table's names are ASCII
            std::string text;
            Sheets sheets;
            for (long r = 0; r < per_book; ++r) {
                // The sheet is drawn before the title, unlike in the other makers. Both layouts
                // then share that draw, and only the number of columns differs.
                const std::string sheet = m_rng.chance(0.01) ? "" : sheets.take(m_rng);
                text += entry.columns == 3 ? csv_row({title(), "DNT", sheet})
                                           : csv_row({title(), sheet});
            }
            write_file(nested(raw, i++) / (book + ".csv"), text);
            // This name has to match the table's spelling, or the source would have no excluded
            // book. Its file is written like the others, but its rows are not counted.
            if (book == "Rosemead Waltzes") {
                s.excluded.push_back(book);
            } else {
                s.yielded.push_back(book);
                s.rows += per_book;
            }
        }
        return s;
    }

    SourceData velk()
    {
        SourceData s{"Velk", m_pkg / "Index-Sources" / "Velk", {}, {}, {}, 0};
        std::string text;
        const int books = 40;
        const long per_book = std::max(1L, m_rows / books);
        for (int b = 0; b < books; ++b) {
            const std::string book = unique_book_name();
            Sheets sheets;
            for (long r = 0; r < per_book; ++r) {
                // The columns are title, composer, book and sheet. The composer is empty in 5 % of
                // the rows and the sheet in 1 %, while the book is always given, as it is all that
                // tells the books of this file apart.
                text += csv_row({title(), m_rng.chance(0.05) ? "" : composer_first_last(), book,
                                 m_rng.chance(0.01) ? "" : sheets.take(m_rng)});
            }
            s.rows += per_book;
            s.add_book(book, b == books - 1);
        }
        write_file(s.dir / "Raw-Index" / "velk.csv", text);
        return s;
    }

    SourceData skrivarna()
    {
        SourceData s{"Skrivarna", m_pkg / "Index-Sources" / "Skrivarna", {}, {}, {}, 0};
        std::string listed;
        const int books = 40;
        const long per_book = std::max(1L, m_rows / books);
        for (int b = 0; b < books; ++b) {
            const std::string book = unique_book_name();
            // The list names all 40 books in the order of creation, the excluded one among them.
            listed += book + '\n';
            // A book is spread over one to four files. One Sheets object serves them all, so the
            // numbers run on from file to file instead of starting again.
            const int files = 1 + b % 4;
            Sheets sheets;
            for (int f = 0; f < files; ++f) {
                std::string text = "sheet;title;last;first;aka;style;signature;comment\n";
                // The first file takes the remainder: 2500 rows in 3 files become 834, 833 and
                // 833. With fewer rows than files the later ones hold just the header.
                const long rows = per_book / files + (f == 0 ? per_book % files : 0);
                for (long r = 0; r < rows; ++r) {
                    const auto &c = m_rng.pick(m_composers);
                    const int who = m_rng.uniform(0, 19);
                    text += csv_row({m_rng.chance(0.01) ? "" : sheets.take(m_rng),
                                     m_rng.chance(0.005) ? "" : title(), who == 0 ? "" : c.second,
                                     who == 1 ? "" : c.first, "", "Swing", "4/4",
                                     m_rng.chance(0.02) ? "see note; verse omitted" : ""},
                                    ';');
                }
                write_file(s.dir / "Raw-Index" / (book + "_" + std::to_string(f + 1) + ".pdfb"),
                           text);
                // The header counts as a row. At 100000 rows the 40 books have 100 files between
                // them, which makes 100100.
                s.rows += rows + 1;
            }
            s.add_book(book, b == books - 1);
        }
        write_file(s.dir / "books-unique.txt", listed);
        return s;
    }

    // The User source: title, page, sheet; the offset changes now and then, so the
    // books carry many sheet-offset pairs and long continued lines.
    SourceData user()
    {
        SourceData s{"User", m_pkg / "Index-Sources" / "User", {}, {}, {}, 0};
        const fs::path raw = s.dir / "Raw-Index";
        const int books = 40;
        const long per_book = std::max(1L, m_rows / books);
        for (int b = 0; b < books; ++b) {
            const std::string book = unique_book_name();
            std::string text;
            std::vector<std::string> pairs;
            int sheet = 1;
            int offset = m_rng.uniform(-2, 6);
            // A start value outside the offsets drawn above, so that the first real row records a
            // pair.
            int remembered = 99999;
            for (long r = 0; r < per_book; ++r) {
                // The offset only grows, by 1 or 2 in about 3 % of the rows, and the page written
                // is sheet + offset. A start of -2 thus puts sheet 1 on page -1.
                if (m_rng.chance(0.03))
                    offset += m_rng.uniform(1, 2);
                const int kind = m_rng.uniform(0, 199);
                std::string t = kind == 0   ? "# " + m_pool.draw(m_rng)
                                : kind == 1 ? std::string("--Skip--")
                                            : title();
                if (kind > 1 && t.rfind("I ", 0) == 0 && m_rng.chance(0.2))
                    t[0] = '|';
                text += csv_row({t, std::to_string(sheet + offset), std::to_string(sheet)});
                // Comment and skip rows record nothing. If the offset changes on one of them,
                // `remembered` still differs at the next real row, and the pair gets that row's
                // sheet. An offset of 3 from sheet 1 that grows to 5 at sheet 40 gives (1, 3) and
                // (40, 5).
                if (kind > 1 && offset != remembered) {
                    pairs.push_back("(" + std::to_string(sheet) + ", " + std::to_string(offset) +
                                    ")");
                    remembered = offset;
                }
                sheet += m_rng.uniform(1, 2);
            }
            write_file(nested(raw, b) / (book + ".csv"), text);
            s.rows += per_book;
            s.yielded.push_back(book);
            // The line the converter writes: eight pairs to a physical line.
            std::string line = book + " | ";
            // Pairs 0 to 7 stand on the first line; pair 8 is preceded by a backslash, a line
            // break and four blanks, and so is every eighth after it.
            for (size_t p = 0; p < pairs.size(); ++p) {
                if (p && p % 8 == 0)
                    line += " \\\n    ";
                else if (p)
                    line += ' ';
                line += pairs[p];
            }
            s.sheet_offsets += line + '\n';
        }
        // The excluded book has one row, no offset line and no share in s.rows.
        const std::string excluded = unique_book_name();
        write_file(raw / (excluded + ".csv"), csv_row({"Long Tones", "1", "1"}));
        s.excluded.push_back(excluded);
        return s;
    }

    // Writes the exclusion list, the canonical map and the offsets of one source. Only yielded
    // books get a line in the two maps.
    void write_maps(SourceData &s)
    {
        std::string exclusions;
        for (const std::string &name : s.excluded)
            exclusions += name + '\n';
        write_file(s.dir / "Local-Exclusions.txt", exclusions);
        std::string l2c;
        std::string offsets = "# " + s.name + " books: local name | (first sheet, offset) ...\n";
        for (const std::string &local : s.yielded) {
            l2c += local + " | " + canonical_for(local) + '\n';
            // Up to three pairs with rising offsets: 0 to 9 from sheet 1, 10 to 12 from sheet 200,
            // 13 to 15 from sheet 400. The ranges do not overlap, so the offset never falls or
            // repeats. The last pair goes on a continued line, which puts that form into the data
            // too.
            offsets += local + " | (1, " + std::to_string(m_rng.uniform(0, 9)) + ")";
            if (m_rng.chance(0.3))
                offsets += " (200, " + std::to_string(m_rng.uniform(10, 12)) + ")";
            if (m_rng.chance(0.1))
                offsets += " \\\n    (400, " + std::to_string(m_rng.uniform(13, 15)) + ")";
            offsets += '\n';
        }
        write_file(s.dir / "Local2Canon.txt", l2c);
        // A source that made its own text keeps it. The User pages already follow from its
        // offsets, and the random ones drawn above would contradict them.
        write_file(s.dir / "Sheet-Offsets.txt",
                   s.sheet_offsets.empty() ? offsets : s.sheet_offsets);
    }

    void write_canonical()
    {
        std::string names = "# priority | page of sheet 1 | canonical name\n";
        std::string map;
        for (size_t i = 0; i < m_canonicals.size(); ++i) {
            // The first 20 names get priorities 1 to 20, the others "-" for none.
            const std::string priority = i < 20 ? std::to_string(i + 1) : "-";
            names += priority + " | " + std::to_string(m_rng.uniform(1, 9)) + " | " +
                     m_canonicals[i] + '\n';
            map += m_canonicals[i] + " | Books/" + m_canonicals[i] + ".pdf\n";
        }
        write_file(m_pkg / "Canonical" / "CanonicalNames.txt", names);
        write_file(m_pkg / "Canonical" / "Example-Canonical2File.txt", map);
        // The same map goes into the package as the example and into the configuration directory
        // as the one in use.
        write_file(m_out / "conf" / "Canonical2File.txt", map);

        // Corrections: the A file fixes a few hundred titles; the B file adds "The"
        // where a title also stands with it, in the order the builder writes it.
        const auto &titles = m_pool.titles();
        std::string a;
        // Every tenth title among the first 3000, so at most 300 lines. These are the titles with
        // the greatest weights, which makes the corrections apply to many rows.
        for (size_t i = 0; i < titles.size() && i < 3000; i += 10)
            a += titles[i] + " | " + titles[i] + " Song\n";
        // "The Blue Moon" in the pool gives the line "Blue Moon | The Blue Moon". The set puts the
        // lines in byte order; titles with "A" give none.
        std::set<std::string> the;
        for (const std::string &t : titles) {
            if (t.rfind("The ", 0) == 0)
                the.insert(t.substr(4));
        }
        std::string b;
        for (const std::string &t : the)
            b += t + " | The " + t + '\n';
        write_file(m_pkg / "Canonical" / "Corrections.A.txt", a);
        write_file(m_pkg / "Canonical" / "Corrections.B.txt", b);
    }

    void write_youtube()
    {
        const auto &titles = m_pool.titles();
        static constexpr std::string_view id_chars =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
        std::string json = "{\n  \"contents\": [";
        // At most 5000 titles, taken from the front of the pool in their clean form. They are
        // distinct, so no title has two entries.
        const size_t count = std::min<size_t>(titles.size(), 5000);
        for (size_t i = 0; i < count; ++i) {
            json += i ? ",\n" : "\n";
            json += "    {\n      \"title\": " + json_string(titles[i]) + ",\n      \"links\": [";
            const int links = m_rng.uniform(0, 3);
            for (int l = 0; l < links; ++l) {
                std::string id;
                // Ids have 11 characters. The upper limit of 63 belongs to the 64 characters of
                // id_chars, and the two must change together.
                for (int c = 0; c < 11; ++c)
                    id += id_chars[static_cast<size_t>(m_rng.uniform(0, 63))];
                json += std::string(l ? "," : "") + "\n        {\"ytitle\": " +
                        json_string(titles[i] + " - take " + std::to_string(l + 1)) +
                        ", \"id\": " + json_string(id) + "}";
            }
            // With no links the bracket closes on the same line as it opened and gives "[]";
            // otherwise it gets a line of its own behind the last link.
            json += links ? "\n      ]\n    }" : "]\n    }";
        }
        json += "\n  ]\n}";
        write_gzip(m_pkg / "YouTube-Index" / "Titles.json.gz", json);
    }

    // The template with this host's subsection added from the prototype, as the
    // first start does it: the prototype's keys and their comments, placed after
    // the last host subsection and before the comment block that opens [Source].
    void write_configuration(const fs::path &template_path)
    {
        std::ifstream in(template_path);
        if (!in)
            throw std::runtime_error("cannot read the configuration template " +
                                     template_path.string());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Both headings must be whole lines with nothing around them, and the prototype must come
        // first.
        const auto proto = std::find(lines.begin(), lines.end(), "[[ProtoHostnameSection]]");
        const auto source = std::find(lines.begin(), lines.end(), "[Source]");
        if (proto == lines.end() || source == lines.end() || source < proto)
            throw std::runtime_error("no host prototype in " + template_path.string());
        // Walks back from [Source] over empty and "#" lines, and stops at the prototype's heading
        // at the latest. With "key = 1", an empty line, "# sources" and "[Source]", `block` ends
        // at the empty line, so the new subsection follows directly after the key.
        auto block = source; // start of the comment block that belongs to [Source]
        while (block > proto + 1 && ((block - 1)->empty() || (block - 1)->front() == '#'))
            --block;
        // Takes all lines from the prototype's heading to the block, so the prototype has to be
        // the last subsection before [Source]; another one in between would be copied along with
        // it.
        std::vector<std::string> host(proto + 1, block);
        // The heading carries the name of the machine, so this file differs between hosts even for
        // the same seed.
        const std::string hostname = QSysInfo::machineHostName().toStdString();
        std::string text;
        for (auto it = lines.begin(); it != block; ++it)
            text += *it + '\n';
        text += "[[" + hostname + "]]\n";
        for (const std::string &line : host)
            text += line + '\n';
        for (auto it = block; it != lines.end(); ++it)
            text += *it + '\n';
        const fs::path conf = m_out / "conf" / "tarnwick_qt.conf";
        write_file(conf, text);
        // Replaces the file's permissions: the owner may read and write, nobody else has access.
        fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write);
    }

    // The user data directory as a first start leaves it: the four package folders
    // copied (names beginning with "," or ".e" left out) and an empty Music-Index.
    void make_user_data()
    {
        const fs::path data = m_out / "userdata";
        for (const char *folder : {"Book-Lists", "Canonical", "Index-Sources", "YouTube-Index"}) {
            const fs::path from = m_pkg / folder;
            fs::create_directories(data / folder);
            // The iterator gives a folder before its contents, so the target folder exists by the
            // time its files are copied. The drafts from walked() remain in the package but do not
            // reach this copy.
            for (auto it = fs::recursive_directory_iterator(from);
                 it != fs::recursive_directory_iterator(); ++it) {
                const std::string name = it->path().filename().string();
                if (name.rfind(',', 0) == 0 || name.rfind(".e", 0) == 0) {
                    // Skipping a folder's own entry would not keep the iterator out of it, so its
                    // contents have to be ruled out as well.
                    if (it->is_directory())
                        it.disable_recursion_pending();
                    continue;
                }
                const fs::path to = data / folder / fs::relative(it->path(), from);
                if (it->is_directory())
                    fs::create_directories(to);
                else
                    fs::copy_file(it->path(), to, fs::copy_options::overwrite_existing);
            }
        }
        fs::create_directories(data / "Music-Index");
    }

    // Must stay declared before m_pool: members are initialised in the order of declaration, and
    // the pool draws from this engine in its constructor.
    Rng m_rng;
    // Rows per source, not for the whole set; each maker divides them among its books.
    long m_rows;
    fs::path m_out;
    std::set<std::string> m_only; // the sources to write; empty: all nine
    // Set at the start of run(), not in the constructor; the makers and writers build their paths
    // on it.
    fs::path m_pkg;
    TitlePool m_pool;
    std::set<std::string> m_book_names;
    std::vector<std::string> m_canonicals;
    // First name, then last name.
    std::vector<std::pair<std::string, std::string>> m_composers;
    std::map<std::string, std::string> m_local_canon;
};

void usage()
{
    std::fputs("usage: gen_synthetic --out DIR [--seed N] [--rows N] [--template FILE]\n"
               "                     [--sources NAME,...]\n"
               "  Writes DIR/package-data, DIR/conf, DIR/userdata and DIR/rows.txt.\n"
               "  --rows is the number of raw rows per index source (default 100000).\n"
               "  --sources writes the raw index of the named sources only (default all).\n",
               stderr);
}

} // namespace

// Returns 0 on success, 1 when the generator fails and 2 for wrong arguments.
int main(int argc, char **argv)
{
    std::string out;
    unsigned long long seed = 20240611;
    long rows = 100000;
    // The default path is a macro that the build has to define.
    fs::path template_path = TW_CONF_TEMPLATE;
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so an argument in last place without one, "--help" included,
        // ends in the usage text.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--out")
            out = value;
        else if (arg == "--seed")
            seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--rows")
            rows = std::max(1L, std::strtol(value.c_str(), nullptr, 10));
        else if (arg == "--template")
            template_path = value;
        else if (arg == "--sources") {
            std::stringstream list(value);
            // Repeated --sources options add up. An empty name, as between two commas, is kept and
            // later refused by run() as unknown.
            for (std::string name; std::getline(list, name, ',');)
                only.insert(name);
        } else {
            usage();
            return 2;
        }
    }
    if (out.empty()) {
        usage();
        return 2;
    }
    // The constructor is inside the try as well, so errors from building the pools are reported in
    // the same way as those from writing.
    try {
        Generator(seed, rows, out, only).run(template_path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ERROR: %s\n", e.what());
        return 1;
    }
    return 0;
}
