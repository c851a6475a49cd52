#pragma once

// The tables built on MyTable: the seven result tables and the Reports table of the
// main tab bar, and the left panel's table of contents and tables of the audio and
// MIDI files of the title shown. Each registers its bus signals, then its data slot,
// on the Store's bus while it is made, so each class is made once per bus (the bus
// refuses a name twice). A click on a row becomes a row record (getDataNew) of that
// row of the unsorted model, emitted on the bus under the table's click signal;
// the four tables with a context menu emit the click's screen position (a QPoint)
// and the record under their right-click signal.
//
// Every data slot takes one payload, the rows (my_table::rows_of: a QVariantList of
// rows, each a QVariantList or QStringList of cell values), and replaces all rows
// with them without selecting any.

#include "core/SignalManager.h"
#include "core/getDataNew.h"
#include "search/MyTable.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

class SigMan;

namespace tw_tables {

// The eleven tables, in the order they are made (the main tab bar's eight, then the
// left panel's three).
enum class Kind {
    Music,
    MusicFiles,
    Audio,
    Midi,
    ChordPro,
    JJazzLab,
    YouTube,
    Reports,
    TableOfContents,
    AudioOfTitle,
    MidiOfTitle,
};

// What a left click sends.
enum class Click { Nothing, Record, TitleAndSheet };

struct Signal {
    const char16_t *name;
    PayloadKinds kinds;
};

// Everything that tells one table class from another.
struct Spec {
    Kind kind;
    const char16_t *class_name;
    QStringList labels;
    QList<double> ratios; // may be shorter than labels
    QList<int> numeric_cols;
    QList<int> hidden_cols;
    bool disable_sorting = false;
    // Registered in this order, before the data slot.
    std::vector<Signal> signal_names;
    const char16_t *data_slot = nullptr; // none for the MIDI of the title
    Click click = Click::Record;
    bool context_menu = false;
};

const Spec &spec(Kind kind);
// Every table's bus names in registration order: its signals, then its data slot.
QStringList bus_names(Kind kind);

// The record of a row of the table's unsorted model, one field per header label
// (getDataNew::field_name); a cell outside the table gives no value.
getDataNewPtr row_record(const MyTable &table, int row, const QStringList &lheader);

} // namespace tw_tables

// The common pattern of the tables; the classes below only name their kind.
class ResultTable : public MyTable {
    Q_OBJECT
public:
    using Kind = tw_tables::Kind;
    Kind kind() const { return m_spec.kind; }
    const QStringList &lheader() const { return m_spec.labels; }

    // A left click on a row, by its row in the unsorted model: the record (or the
    // table of contents' title and sheet) on the bus. The column plays no part.
    void my_on_cell_clicked(const QString &text, int row, int column);
    // A context-menu request at a point of the visible area: over a cell, the
    // point on the screen and the row's record on the bus; over empty space,
    // nothing.
    void my_on_cell_right_click(const QPoint &point);

protected:
    explicit ResultTable(Kind kind, QWidget *parent = nullptr);

private:
    QString text_of_class() const;

    const tw_tables::Spec &m_spec;
    SigMan *m_bus = nullptr;
};

class MusicTable : public ResultTable {
    Q_OBJECT
public:
    explicit MusicTable(QWidget *parent = nullptr) : ResultTable(Kind::Music, parent) {}
};

class MusicFilesTable : public ResultTable {
    Q_OBJECT
public:
    explicit MusicFilesTable(QWidget *parent = nullptr) : ResultTable(Kind::MusicFiles, parent) {}
};

class AudioTable : public ResultTable {
    Q_OBJECT
public:
    explicit AudioTable(QWidget *parent = nullptr) : ResultTable(Kind::Audio, parent) {}
};

class MidiTable : public ResultTable {
    Q_OBJECT
public:
    explicit MidiTable(QWidget *parent = nullptr) : ResultTable(Kind::Midi, parent) {}
};

class ChordProTable : public ResultTable {
    Q_OBJECT
public:
    explicit ChordProTable(QWidget *parent = nullptr) : ResultTable(Kind::ChordPro, parent) {}
};

class JJazzLabTable : public ResultTable {
    Q_OBJECT
public:
    explicit JJazzLabTable(QWidget *parent = nullptr) : ResultTable(Kind::JJazzLab, parent) {}
};

class YouTubeTable : public ResultTable {
    Q_OBJECT
public:
    explicit YouTubeTable(QWidget *parent = nullptr) : ResultTable(Kind::YouTube, parent) {}
};

class ReportsTable : public ResultTable {
    Q_OBJECT
public:
    explicit ReportsTable(QWidget *parent = nullptr) : ResultTable(Kind::Reports, parent) {}
};

class TableOfContents : public ResultTable {
    Q_OBJECT
public:
    explicit TableOfContents(QWidget *parent = nullptr) : ResultTable(Kind::TableOfContents, parent)
    {}
};

class AudioOfTitle : public ResultTable {
    Q_OBJECT
public:
    explicit AudioOfTitle(QWidget *parent = nullptr) : ResultTable(Kind::AudioOfTitle, parent) {}
};

class MidiOfTitle : public ResultTable {
    Q_OBJECT
public:
    explicit MidiOfTitle(QWidget *parent = nullptr) : ResultTable(Kind::MidiOfTitle, parent) {}
};
