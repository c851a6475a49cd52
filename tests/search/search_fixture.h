/*
 * Builds a small song library in a test database, on SQLite or MySQL, with the same rows on both.
 * A test takes a connection from open() and hands it to create(), which drops and makes the
 * tables, calls fill() inside one transaction and adds the indexes last. The song rows come from
 * entries(), and distinct_titles() derives the title numbers from that same list, so the two
 * tables that share a title_id agree without any number being written by hand. Rows are chosen in
 * contrasting pairs, so changing one value can change what several searches find.
 */
#pragma once

// The tables that the searches read, created directly in the table builder's schema
// (tests/support/builder_schema.h) and filled with a small library of songs and
// media files. The rows are the same on both back ends.

#include "core/fb_db.h"
#include "core/fb_utils.h"
#include "tests/support/builder_schema.h"
#include "tests/support/db_fixture.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace search_fixture {

using namespace Qt::StringLiterals;

using builder_schema::create_statement;
using builder_schema::table_specs;
using builder_schema::TableSpec;

// ---- the rows

// A title of one local book of a source.
struct Entry {
    // Source and local book name identify a book only together: two sources below both call a book
    // "Shared Binder".
    QString src;
    QString local;
    QString title;
    QVariant composer;
    QVariant lyricist;
    // Text rather than a number, since a sheet can be "12a", and a QVariant so that it can also be
    // absent.
    QVariant sheet;
};

// An invalid QVariant, which is different from an empty string: it marks a field that has no value
// at all.
inline QVariant none()
{
    return {};
}

// Used both to make the filler rows and by whoever needs their number, so the two cannot drift
// apart.
inline int filler_count()
{
    return 120;
}

// Twenty hand-written rows followed by the fillers, 140 in all. The list is built anew on each
// call but comes out the same, which lets fill() and distinct_titles() call it independently.
inline QList<Entry> entries()
{
    QList<Entry> out{
        {u"Orv"_s, u"Orv Real"_s, u"Autumn Leaves"_s, u"Joseph Kosma"_s, u"Johnny Mercer"_s,
         u"7"_s},
        {u"Vlk"_s, u"Vlk Real"_s, u"Autumn Leaves"_s, u"Kosma"_s, none(), u"12"_s},
        {u"Usr"_s, u"Usr Fake"_s, u"Autumn Leaves"_s, none(), none(), u"30"_s},
        {u"Orv"_s, u"Orv Real"_s, u"Autumn Leaves (Vocal)"_s, none(), none(), u"25"_s},
        {u"Orv"_s, u"Orv Real"_s, u"Autumnal"_s, none(), none(), u"40"_s},
        {u"Orv"_s, u"Orv Real"_s, u"In Autumn"_s, none(), none(), none()},
        {u"Vlk"_s, u"Vlk Real"_s, u"In Autumn"_s, none(), none(), u"3"_s},
        {u"Orv"_s, u"Orv Real"_s, u"Falling Leaves"_s, none(), none(), u"8"_s},
        {u"Orv"_s, u"Orv Real"_s, u"Caravan"_s, u"Duke Ellington Juan Tizol"_s, u"Irving Mills"_s,
         u"9"_s},
        {u"Yyy"_s, u"Yyy Nine"_s, u"Caravan"_s, u"Ellington"_s, none(), u"5"_s},
        {u"Zzz"_s, u"Zzz Ten"_s, u"Caravan"_s, u"Ellington"_s, none(), u"6"_s},
        {u"Orv"_s, u"Orv Real"_s, u"Body and Soul"_s, u"Johnny Green"_s, u"Edward Heyman"_s,
         u"12a"_s},
        {u"Orv"_s, u"Orv Real"_s, u"Bye-Bye Blackbird"_s, u"Ray Henderson"_s, u"Mort Dixon"_s,
         u"10"_s},
        {u"Orv"_s, u"Orv Real"_s, u"Blue Bossa"_s, u"Kenny Dorham"_s, none(), u"11"_s},
        {u"Orv"_s, u"Orv Nofile"_s, u"Lonely Tune"_s, none(), none(), u"1"_s},
        {u"Orv"_s, u"Orv Two"_s, u"Twofer"_s, none(), none(), u"2"_s},
        // Two sources that give their books the same local name, each with offsets
        // of its own: the page of a row depends on its source.
        {u"Amb"_s, u"Shared Binder"_s, u"Harbour Song"_s, none(), none(), u"5"_s},
        {u"Brk"_s, u"Shared Binder"_s, u"Harbour Song"_s, none(), none(), u"5"_s},
        // Counted, never returned: a source without a priority, a book missing from
        // the canonical names.
        {u"Nop"_s, u"Nop Real"_s, u"Orphan Song"_s, none(), none(), u"1"_s},
        {u"Orv"_s, u"Orv Missing"_s, u"Orphan Song"_s, none(), none(), u"1"_s},
    };
    // The number is padded to three digits in the title but not in the sheet: i = 7 gives "Filler
    // 007" on sheet "7". With the padding, code-point order of the titles is also their numeric
    // order.
    for (int i = 1; i <= filler_count(); ++i)
        out.append({u"Fil"_s, u"Fil Book"_s, u"Filler %1"_s.arg(i, 3, 10, QChar(u'0')), none(),
                    none(), QString::number(i)});
    return out;
}

// The position of a title in this list is its title_id, counted from 0. "Autumn Leaves" gets 0,
// "Autumn Leaves (Vocal)" 1 and "Autumnal" 2, because a space sorts before a letter. Adding an
// entry can therefore shift the ids of the titles after it.
inline QStringList distinct_titles()
{
    QStringList titles;
    for (const Entry &e : entries()) {
        // "Autumn Leaves" stands in three entries and "Caravan" in three, yet each takes one
        // number; the 140 entries give 133 titles.
        if (!titles.contains(e.title))
            titles << e.title;
    }
    // Numbered in code-point order, as the builder numbers them.
    std::sort(titles.begin(), titles.end());
    return titles;
}

// Expects empty tables and leaves the transaction to the caller. A failing insert is not caught
// here.
inline void fill(DbCursor *c)
{
    // The SQL is written once with %s placeholders, and fix_query adapts it to the current back
    // end before the values are bound.
    const auto insert = [c](const QString &sql, const QVariantList &values) {
        c->execute(fb_utils::fix_query(sql), values);
    };
    const QString prio = u"INSERT INTO src_priority (src, priority) VALUES (%s, %s)"_s;
    // The priorities order sources differently from the entries: "Autumn Leaves" is listed as Orv,
    // Vlk, Usr but ranks Usr 1, Orv 2, Vlk 3. Yyy with 9 and Zzz with 10 tell numeric order from
    // text order, where "10" comes before "9". Nop is left out on purpose.
    for (const auto &[src, priority] : QList<QPair<QString, QString>>{{u"Usr"_s, u"1"_s},
                                                                      {u"Orv"_s, u"2"_s},
                                                                      {u"Vlk"_s, u"3"_s},
                                                                      {u"Amb"_s, u"4"_s},
                                                                      {u"Brk"_s, u"5"_s},
                                                                      {u"Yyy"_s, u"9"_s},
                                                                      {u"Zzz"_s, u"10"_s},
                                                                      {u"Fil"_s, u"20"_s}})
        insert(prio, {src, priority});

    const QString canon =
        u"INSERT INTO canonicals (canonical, page_of_sheet_1, priority) VALUES (%s, %s, %s)"_s;
    // "Missing Canon" is used by the two tables below but has no row here, which is what makes the
    // book "Orv Missing" lead nowhere.
    for (const auto &[canonical, priority] :
         QList<QPair<QString, QString>>{{u"Real Book"_s, u"1"_s},
                                        {u"Fake Book"_s, u"2"_s},
                                        {u"Two Files Book"_s, u"3"_s},
                                        {u"No File Book"_s, u"5"_s},
                                        {u"Binder Book"_s, u"6"_s},
                                        {u"Nine Book"_s, u"9"_s},
                                        {u"Ten Book"_s, u"10"_s},
                                        {u"Other Book"_s, u"999"_s}})
        insert(canon, {canonical, u"1"_s, priority});

    const QString c2f = u"INSERT INTO canonical2file (canonical, file) VALUES (%s, %s)"_s;
    // "Two Files Book" has two files, inserted B before A so that insertion order and name order
    // differ. "No File Book" has no row, so "Lonely Tune" has a book but no file.
    for (const auto &[canonical, file] :
         QList<QPair<QString, QString>>{{u"Real Book"_s, u"Real/RealBook.pdf"_s},
                                        {u"Fake Book"_s, u"Fake.pdf"_s},
                                        {u"Two Files Book"_s, u"Two/B.pdf"_s},
                                        {u"Two Files Book"_s, u"Two/A.pdf"_s},
                                        {u"Nine Book"_s, u"Nine.pdf"_s},
                                        {u"Binder Book"_s, u"Binder.pdf"_s},
                                        {u"Ten Book"_s, u"Ten.pdf"_s},
                                        {u"Other Book"_s, u"Other.pdf"_s},
                                        {u"Missing Canon"_s, u"Missing.pdf"_s}})
        insert(c2f, {canonical, file});

    const QString l2c =
        u"INSERT INTO local2canonical (canonical, src, local) VALUES (%s, %s, %s)"_s;
    // Several local books can share one canonical book: "Real Book" is reached from Orv, Vlk and
    // Nop. Both "Shared Binder" rows lead to "Binder Book", so a join on the local name without
    // the source would mix them up.
    for (const QStringList &row : QList<QStringList>{
             {u"Real Book"_s, u"Orv"_s, u"Orv Real"_s},
             {u"Real Book"_s, u"Vlk"_s, u"Vlk Real"_s},
             {u"Fake Book"_s, u"Usr"_s, u"Usr Fake"_s},
             {u"Two Files Book"_s, u"Orv"_s, u"Orv Two"_s},
             {u"No File Book"_s, u"Orv"_s, u"Orv Nofile"_s},
             {u"Nine Book"_s, u"Yyy"_s, u"Yyy Nine"_s},
             {u"Binder Book"_s, u"Amb"_s, u"Shared Binder"_s},
             {u"Binder Book"_s, u"Brk"_s, u"Shared Binder"_s},
             {u"Ten Book"_s, u"Zzz"_s, u"Zzz Ten"_s},
             {u"Other Book"_s, u"Fil"_s, u"Fil Book"_s},
             {u"Missing Canon"_s, u"Orv"_s, u"Orv Missing"_s},
             {u"Real Book"_s, u"Nop"_s, u"Nop Real"_s},
         })
        insert(l2c, {row[0], row[1], row[2]});

    const QString offsets = u"INSERT INTO sheet_offsets (src, local, sheet_start, sheet_offset, "
                            "offset_id) VALUES (%s, %s, %s, %s, %s)"_s;
    // Orv Real has two ranges, starting at sheets 1 and 20. Sheet 7 of "Autumn Leaves" falls in
    // the first with offset 0, sheet 25 of the vocal version in the second with offset 2.
    insert(offsets, {u"Orv"_s, u"Orv Real"_s, 1, 0, 0});
    insert(offsets, {u"Orv"_s, u"Orv Real"_s, 20, 2, 1});
    // This range starts at sheet 5, so "Autumn Leaves" on sheet 12 lies within it while "In
    // Autumn" on sheet 3 lies before it.
    insert(offsets, {u"Vlk"_s, u"Vlk Real"_s, 5, 10, 2});
    insert(offsets, {u"Fil"_s, u"Fil Book"_s, 1, 100, 3});
    // Sheet 5 of "Harbour Song" has offset 3 here and 30 in the next row, which separates the two
    // books of the same name.
    insert(offsets, {u"Amb"_s, u"Shared Binder"_s, 1, 3, 4});
    insert(offsets, {u"Brk"_s, u"Shared Binder"_s, 1, 30, 5});

    const QStringList titles = distinct_titles();
    const QString distinct = u"INSERT INTO titles_distinct (title, title_id) VALUES (%s, %s)"_s;
    // The loop index becomes the title_id, and the rows of titles below look up the same list.
    for (int i = 0; i < titles.size(); ++i)
        insert(distinct, {titles[i], i});
    const QString title = u"INSERT INTO titles (src, local, title_id, composer, lyricist, sheet) "
                          "VALUES (%s, %s, %s, %s, %s, %s)"_s;
    // indexOf finds each title, since the list was made from these same entries; a title it lacked
    // would be stored as -1.
    for (const Entry &e : entries())
        insert(title, {e.src, e.local, titles.indexOf(e.title), e.composer, e.lyricist, e.sheet});

    const QString yt = u"INSERT INTO title2youtube (title_id, ytitle, yt_id) VALUES (%s, %s, %s)"_s;
    const int autumn = titles.indexOf(u"Autumn Leaves"_s);
    // Three videos for one title, inserted in an order that is not alphabetical.
    insert(yt, {autumn, u"Autumn Leaves - Eva Cassidy"_s, u"eva1"_s});
    insert(yt, {autumn, u"Autumn Leaves (Bill Evans)"_s, u"bill1"_s});
    insert(yt, {autumn, u"Autumn Leaves - Cannonball Adderley"_s, u"cann1"_s});

    const QString audio =
        u"INSERT INTO audio_files (title, artist, album, file) VALUES (%s, %s, %s, %s)"_s;
    // The same title in small letters here and in capitals in the next row shows how a search
    // treats case. "Quartet" occurs only in artist names, and the last two rows have absent
    // fields.
    insert(audio,
           {u"autumn leaves"_s, u"Miles Quartet"_s, u"Jazz Standards Vol 1"_s, u"a/al.mp3"_s});
    insert(audio, {u"AUTUMN LEAVES"_s, u"Cannonball"_s, u"Somethin Else"_s, u"b/al.flac"_s});
    insert(audio, {u"Blue Bossa"_s, u"Joe Henderson Quartet"_s, u"Page One"_s, u"c/bb.mp3"_s});
    insert(audio, {u"Blue in Green"_s, u"Miles Davis"_s, u"Kind of Blue"_s, u"d/big.mp3"_s});
    insert(audio, {u"Blues Walk"_s, u"Clifford Brown Quartet"_s, none(), u"e/bw.mp3"_s});
    insert(audio, {u"Autumn Leaves (Live)"_s, none(), none(), u"f/all.mp3"_s});

    const QString music = u"INSERT INTO music_files (rpath, file, fb_flag) VALUES (%s, %s, %s)"_s;
    // The words "Gig Book" stand in the file name here, in the folder name in the next two rows,
    // and split between folder "Gig" and file "Book 1.pdf" in the fourth. Only the last row has
    // the flag "y".
    insert(music, {u"Misc"_s, u"Gig Book Vol 1.pdf"_s, u"n"_s});
    insert(music, {u"Gig Book"_s, u"Standards.pdf"_s, u"n"_s});
    insert(music, {u"Gig Book"_s, u"Ballads.pdf"_s, u"n"_s});
    insert(music, {u"Gig"_s, u"Book 1.pdf"_s, u"n"_s});
    insert(music, {u"."_s, u"Real Book.pdf"_s, u"y"_s});

    const QString midi =
        u"INSERT INTO midi_files (rpath, file, title, composer) VALUES (%s, %s, %s, %s)"_s;
    // This file name differs from the next one only in its underscore, which in an SQL LIKE
    // pattern matches any single character. The titles are equal, and only the second row has a
    // composer.
    insert(midi, {u"Jazz"_s, u"Blue_Bossa.mid"_s, u"Blue Bossa"_s, none()});
    insert(midi, {u"Jazz"_s, u"Blue Bossa.mid"_s, u"Blue Bossa"_s, u"Kenny Dorham"_s});
    insert(midi, {u"Jazz"_s, u"Blue Bossa - take 2.mid"_s, u"Blue Bossa - take 2"_s, none()});
    // "Blue" is found only in the folder here, whereas "Bluesette" below merely begins with it.
    insert(midi, {u"Blue"_s, u"Tune.mid"_s, u"Tune"_s, none()});
    insert(midi, {u"Folk"_s, u"Greensleeves.mid"_s, u"Greensleeves"_s, u"Traditional"_s});
    insert(midi, {u"Folk"_s, u"Scarborough Fair.mid"_s, u"Scarborough Fair"_s, u"Trad"_s});
    insert(midi, {u"Misc"_s, u"Bluesette.mid"_s, u"Bluesette"_s, u"Toots Thielemans"_s});

    const QString chord = u"INSERT INTO chordpro_files (title, artist, file) VALUES (%s, %s, %s)"_s;
    // One title by two artists, so the title alone does not identify a file.
    insert(chord, {u"Blue Moon"_s, u"Frank Sinatra"_s, u"Frank Sinatra/BlueMoon.cho"_s});
    insert(chord, {u"Blue Moon"_s, u"Billie Holiday"_s, u"Billie Holiday/BlueMoon.cho"_s});
    insert(chord, {u"Blue Skies"_s, u"Frank Sinatra"_s, u"Frank Sinatra/BlueSkies.cho"_s});
    insert(chord, {u"Moonlight"_s, u"Frank Sinatra"_s, u"Frank Sinatra/Moonlight.cho"_s});

    const QString jjazz = u"INSERT INTO jjazz_files (title, file) VALUES (%s, %s)"_s;
    // Equal titles again, told apart only by the folder in the path.
    insert(jjazz, {u"Blue Bossa"_s, u"Latin/BlueBossa.sng"_s});
    insert(jjazz, {u"Blue Bossa"_s, u"BlueBossa.sng"_s});
    insert(jjazz, {u"Solar"_s, u"Solar.sng"_s});
}

// The MySQL database of these tests. It is not the program's database "Tarnwick", in
// which other database tests drop and create tables of the same names: a test run
// of another tree at the same time would change the rows under the searches.
inline QString mysql_database()
{
    return u"Tarnwick_search"_s;
}

// A connection to that database, made when missing; nullptr, with the reason, when
// the private server cannot be reached or the account may not use the database
// (scripts/test-services start grants it).
inline std::unique_ptr<DbConnection> open_mysql()
{
    // The first connection goes to the fixture's default database, because the search database may
    // not exist yet and cannot be connected to before it is created.
    auto home = db_fixture::open_mysql();
    if (!home)
        return nullptr;
    try {
        // The name is joined into the text because an identifier cannot be bound as a value. IF
        // NOT EXISTS lets later runs reuse the database. The _ci collation, which ignores case, is
        // the default for tables that name none of their own.
        home->cursor(false)->execute(u"CREATE DATABASE IF NOT EXISTS "_s % mysql_database() %
                                     u" CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci"_s);
    } catch (const DbError &e) {
        qWarning("%s", e.what());
        return nullptr;
    }
    return db_fixture::open_mysql(mysql_database());
}

// Any back end name other than "mysql" opens SQLite on the given file; the file name is ignored
// for MySQL.
inline std::unique_ptr<DbConnection> open(const QString &backend, const QString &sqlite_file)
{
    if (backend == u"mysql"_s)
        return open_mysql();
    return DbConnection::open_sqlite(sqlite_file);
}

// Drops and creates every table on the connection and fills them. The driver record
// must name the connection's back end (fix_query reads it).
inline void create(DbConnection &connection)
{
    const bool mysql = connection.is_mysql();
    DbCursor *c = connection.cursor(false);
    const QList<TableSpec> specs = table_specs();
    for (const TableSpec &t : specs) {
        // Dropping first makes create() repeatable on a database that an earlier run has filled.
        c->execute(u"DROP TABLE IF EXISTS "_s % t.name);
        c->execute(create_statement(t, mysql));
    }
    // The transaction covers only the rows. MySQL commits implicitly at statements that create or
    // drop tables and indexes, so those stay outside it.
    connection.begin();
    fill(c);
    connection.commit();
    // Indexes after the rows, as the builder adds them.
    for (const TableSpec &t : specs) {
        for (const QString &statement : mysql ? t.mysql_indexes : t.sqlite_indexes)
            c->execute(statement);
    }
}

} // namespace search_fixture
