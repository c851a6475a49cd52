/*
 * Keeps a fixed list of table descriptions and turns one of them into a CREATE TABLE statement for
 * MySQL or SQLite. A caller takes a spec from the whole list or looks it up by name, then passes
 * it to the statement builder with the back end wanted. The builder fills in the placeholders of
 * the column text and returns SQL; nothing here opens a database or runs a statement. The index
 * statements stay in the spec as finished SQL, to be run by the caller once the table exists.
 */
#pragma once

// The table builder's schema as the tests that read its tables create them directly
// (column types, engines, the MySQL full-text indexes), without a build: written
// once, for SQLite and for MySQL.

#include <QList>
#include <QString>
#include <QStringList>

namespace builder_schema {

using namespace Qt::StringLiterals;

// One table: its columns (written for both back ends, the MySQL-only words
// substituted below), its MySQL engine, and its index statements per back end.
struct TableSpec {
    QString name;
    // Holds the text between the parentheses of CREATE TABLE, key clauses included. SQLite accepts
    // those clauses only after the last column, so a new column goes before PRIMARY KEY.
    QString columns;
    // Read only for MySQL, where false selects MyISAM.
    bool innodb = false;
    // These strings do not pass through create_statement, so a placeholder in one would reach the
    // server unreplaced. The (191) prefixes bound the key size: 191 utf8mb4 characters take at
    // most 764 bytes, against 1020 for all 255.
    QStringList mysql_indexes;
    // SQLite index names share one namespace per database, so each must differ from those of the
    // other tables. The list may be empty, as for music_files.
    QStringList sqlite_indexes;
};

// In the column lists "{U}" stands for UNSIGNED on MySQL and nothing on SQLite, and
// "{BIN}" for the binary collation that MySQL gives `titles.src` and `titles.local`
// (so that the unique key tells "Book" from "BOOK").
inline QList<TableSpec> table_specs()
{
    // The list is built anew on each call, so changing a returned spec affects no other caller.
    return {
        {u"src_priority"_s,
         u"src VARCHAR(255), priority VARCHAR(255), id MEDIUMINT{U} AUTO_INCREMENT, "
         "PRIMARY KEY(id)"_s,
         true,
         {u"CREATE INDEX src_priority_src ON src_priority (src(191))"_s},
         {u"CREATE INDEX src_priority_index ON src_priority (src)"_s}},
        {u"canonicals"_s,
         u"id MEDIUMINT{U} AUTO_INCREMENT, canonical VARCHAR(255), page_of_sheet_1 VARCHAR(255), "
         "priority VARCHAR(255), PRIMARY KEY(id)"_s,
         true,
         {u"CREATE INDEX canonicals_canonical ON canonicals (canonical(191))"_s},
         {u"CREATE INDEX canonicals_index ON canonicals (canonical)"_s}},
        {u"canonical2file"_s,
         u"id MEDIUMINT{U} AUTO_INCREMENT, canonical VARCHAR(255), file VARCHAR(255), "
         "PRIMARY KEY(id)"_s,
         true,
         {u"CREATE INDEX canonical2file_canonical ON canonical2file (canonical(191))"_s,
          u"CREATE INDEX canonical2file_file ON canonical2file (file(191))"_s},
         {u"CREATE INDEX canonical2file_index ON canonical2file (canonical, file)"_s}},
        {u"local2canonical"_s,
         u"canonical VARCHAR(255), src VARCHAR(255), local VARCHAR(255), "
         "id MEDIUMINT{U} AUTO_INCREMENT, PRIMARY KEY(id)"_s,
         false,
         {u"CREATE INDEX local2canonical_src ON local2canonical (src(191))"_s,
          u"CREATE INDEX local2canonical_local ON local2canonical (local(191))"_s,
          u"CREATE INDEX local2canonical_canonical ON local2canonical (canonical(191))"_s,
          u"ALTER TABLE local2canonical ADD FULLTEXT(canonical)"_s},
         {u"CREATE INDEX local2canonical_index ON local2canonical (src, local, canonical)"_s}},
        {u"sheet_offsets"_s,
         u"id MEDIUMINT{U} AUTO_INCREMENT, src VARCHAR(255), local VARCHAR(255), "
         "sheet_start SMALLINT, sheet_offset SMALLINT, offset_id MEDIUMINT{U}, PRIMARY KEY(id)"_s,
         true,
         {u"CREATE INDEX sheet_offsets_src ON sheet_offsets (src(191))"_s,
          u"CREATE INDEX sheet_offsets_local ON sheet_offsets (local(191))"_s,
          u"CREATE INDEX sheet_offsets_start ON sheet_offsets (sheet_start)"_s},
         {u"CREATE INDEX sheet_offsets_index ON sheet_offsets (src, local, sheet_start)"_s}},
        {u"titles_distinct"_s,
         u"title VARCHAR(255), title_id {TITLE_ID}"_s,
         false,
         {u"CREATE INDEX titles_distinct_title ON titles_distinct (title(191))"_s,
          u"CREATE INDEX titles_distinct_id ON titles_distinct (title_id)"_s,
          u"ALTER TABLE titles_distinct ADD FULLTEXT(title)"_s},
         {u"CREATE INDEX titles_distinct_index ON titles_distinct (title, title_id)"_s}},
        {u"titles"_s,
         u"src VARCHAR(255){BIN}, local VARCHAR(255){BIN}, title_id MEDIUMINT(8){U}, "
         "composer VARCHAR(255), lyricist VARCHAR(255), sheet VARCHAR(10), "
         "id MEDIUMINT{U} AUTO_INCREMENT, PRIMARY KEY(id), UNIQUE(title_id, src, local)"_s,
         true,
         // InnoDB builds one full-text index per statement.
         {u"CREATE INDEX titles_title_id ON titles (title_id)"_s,
          u"CREATE INDEX titles_local ON titles (local(191))"_s,
          u"CREATE INDEX titles_src ON titles (src(191))"_s,
          u"CREATE INDEX titles_src_local ON titles (src, local, title_id)"_s,
          u"ALTER TABLE titles ADD FULLTEXT(composer)"_s,
          u"ALTER TABLE titles ADD FULLTEXT(lyricist)"_s},
         {u"CREATE INDEX titles_index ON titles (title_id, local, src, composer, lyricist)"_s}},
        {u"title2youtube"_s,
         u"title_id MEDIUMINT(8){U}, ytitle VARCHAR(255), yt_id VARCHAR(255), "
         "id MEDIUMINT{U} AUTO_INCREMENT, PRIMARY KEY(id)"_s,
         false,
         {u"ALTER TABLE title2youtube ADD INDEX(title_id), ADD INDEX(ytitle(191)), "
          "ADD FULLTEXT(ytitle)"_s},
         {u"CREATE INDEX title2youtube_index ON title2youtube (title_id, ytitle)"_s}},
        {u"audio_files"_s,
         u"{AUDIO}"_s,
         false,
         {u"ALTER TABLE audio_files ADD FULLTEXT(title), ADD FULLTEXT(artist), "
          "ADD FULLTEXT(album)"_s,
          u"ALTER TABLE audio_files ADD INDEX(title(191))"_s},
         {u"CREATE INDEX audio_files_index ON audio_files (title COLLATE NOCASE, artist, album)"_s}},
        {u"music_files"_s,
         u"rpath VARCHAR(255), file VARCHAR(255), fb_flag {FLAG}, "
         "id MEDIUMINT{U} AUTO_INCREMENT, PRIMARY KEY(id)"_s,
         false,
         {u"ALTER TABLE music_files ADD FULLTEXT(rpath), ADD FULLTEXT(file)"_s},
         {}},
        {u"midi_files"_s,
         u"rpath VARCHAR(255), file VARCHAR(255), title VARCHAR(255), composer VARCHAR(255), "
         "id MEDIUMINT{U} AUTO_INCREMENT, PRIMARY KEY(id)"_s,
         false,
         {u"ALTER TABLE midi_files ADD FULLTEXT(rpath), ADD FULLTEXT(file), ADD FULLTEXT(title), "
          "ADD FULLTEXT(composer)"_s},
         {}},
        {u"chordpro_files"_s,
         u"title VARCHAR(255), artist VARCHAR(255), file VARCHAR(255), "
         "id MEDIUMINT{U} AUTO_INCREMENT, PRIMARY KEY(id)"_s,
         false,
         {u"ALTER TABLE chordpro_files ADD FULLTEXT(title), ADD FULLTEXT(file)"_s},
         {}},
        {u"jjazz_files"_s,
         u"title VARCHAR(255), file VARCHAR(255), id MEDIUMINT{U} AUTO_INCREMENT, "
         "PRIMARY KEY(id)"_s,
         false,
         {u"ALTER TABLE jjazz_files ADD FULLTEXT(title), ADD FULLTEXT(file)"_s},
         {}},
    };
}

// Builds the CREATE TABLE statement alone, without the indexes. For jjazz_files on SQLite it gives
// "CREATE TABLE jjazz_files (title VARCHAR(255), file VARCHAR(255), id MEDIUMINT AUTO_INCREMENT,
// PRIMARY KEY(id))". There is no IF NOT EXISTS, so running it twice on one database fails.
inline QString create_statement(const TableSpec &t, bool mysql)
{
    // QString::replace edits in place, so the work is done on a copy and the spec can serve the
    // other back end afterwards.
    QString columns = t.columns;
    // The replacement brings its own leading space, since the column lists write {U} right against
    // the type: MEDIUMINT{U} becomes "MEDIUMINT UNSIGNED" or plain "MEDIUMINT". This pass runs
    // first, so a {U} written into a later replacement text would be left as it is.
    columns.replace(u"{U}"_s, mysql ? u" UNSIGNED"_s : QString());
    // SQLite needs no counterpart, because its default collation already compares text byte by
    // byte.
    columns.replace(u"{BIN}"_s, mysql ? u" COLLATE utf8mb4_bin"_s : QString());
    // The key is part of the replacement because SQLite makes a column an alias of the rowid only
    // when its type is exactly INTEGER. There an insert without title_id gets a number; the MySQL
    // form has no AUTO_INCREMENT.
    columns.replace(u"{TITLE_ID}"_s, mysql ? u"MEDIUMINT UNSIGNED, PRIMARY KEY(title_id)"_s
                                           : u"INTEGER PRIMARY KEY"_s);
    columns.replace(u"{FLAG}"_s, mysql ? u"CHAR(1)"_s : u"VARCHAR(1)"_s);
    // The whole list is swapped because the column order differs: id comes first on MySQL and last
    // on SQLite. Code reading or inserting by position must allow for that, while named columns
    // work on both.
    columns.replace(u"{AUDIO}"_s,
                    mysql ? u"id INT UNSIGNED AUTO_INCREMENT, title VARCHAR(255), artist "
                            "VARCHAR(255), album VARCHAR(255), file VARCHAR(255), PRIMARY KEY(id)"_s
                          : u"title VARCHAR(255), artist VARCHAR(255), album VARCHAR(255), "
                            "file VARCHAR(255), id INT AUTO_INCREMENT, PRIMARY KEY(id)"_s);
    QString statement = u"CREATE TABLE "_s % t.name % u" ("_s % columns % u")"_s;
    // SQLite would reject these table options. The parentheses around the choice matter, since %
    // binds tighter than ?: and without them the character set would be added only to the MyISAM
    // branch.
    if (mysql)
        statement += (t.innodb ? u" ENGINE = INNODB"_s : u" ENGINE = MYISAM"_s) %
                     u" CHARACTER SET 'utf8mb4'"_s;
    return statement;
}

// The table of this name; an empty spec (no columns) for a name that is not there.
inline TableSpec table_spec(const QString &name)
{
    // The match is exact and case-sensitive. The temporary list lives until the loop ends, and the
    // spec is returned by value, so the result does not depend on it.
    for (const TableSpec &t : table_specs())
        if (t.name == name)
            return t;
    // Callers can recognise a miss by the empty name or columns. Passed on to create_statement,
    // this spec would give a statement with no table name and empty parentheses.
    return {};
}

} // namespace builder_schema
