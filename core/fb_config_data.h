#pragma once

// The settings table: the one definition of every configuration key, where its
// stored text lives, what kind of value it is, how `val` resolves it and how the
// settings dialog shows it. It holds no defaults: those come from the template.

#include <QString>
#include <QStringList>

#include <vector>

class Const;

// One key of the table. A field the entry lacks is empty (rows: 0); has() says
// which fields are present, for the code that walks the table by field name.
struct SettingEntry {
    QString key;
    QString loc;  // "-", "a", "c", "C", "i", "s", "f"
    QString type; // "V" value, "B" truth value, "C" choice, "L" dialog label
    QString col;  // "L" or "R": the dialog column
    bool show = false;
    QString section; // "System", "Host" or "Source"
    QString title;
    QString ptype; // "dir", "file", "none"
    int rows = 0;  // a list setting: lines of its text box
    QString link;  // a root key, or "-" for the configuration directory
    QString aux1;  // "styles"
    QStringList aux4;
    bool has_aux4 = false;
    QString aux5; // "appearances"
    QString name; // loc "s": the file name in the source's folder

    bool is_list() const { return rows > 0; }
    bool is_label() const { return type == u"L"; }
    bool has(const QString &field) const;
};

class configDataDict {
public:
    // The table with the names that the constants give (MIDI modes, file names).
    // Each configuration object holds its own (Config::table()).
    explicit configDataDict(const Const &constants);

    // Adds the two MySQL login entries at the end when the driver record of the
    // Store has its mysql flag set. Adding them again changes nothing.
    void update_dict();

    // The entries, in table order (the dialog's and the copy's order).
    const std::vector<SettingEntry> &settings() const { return settings_dict; }
    const SettingEntry *find(const QString &key) const;
    bool contains(const QString &key) const { return find(key) != nullptr; }
    QStringList keys() const;

    std::vector<SettingEntry> settings_dict;
    std::vector<SettingEntry> settings_mysql_dict;
    QStringList midi_playback_select;
    // The legend of the location codes, as the data-dictionary dump prints it.
    QStringList locDef;
};
