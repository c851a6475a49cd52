#pragma once

#include "media/media_signals.h"

// The metadata panel: the narrow column beside the page viewer that tells what is
// on screen (page and sheet, the titles on the sheet, the book's canonical and
// local names, the file). It keeps no model: the PDF handler sends each text over
// the bus, one slot per text box or label, and the panel shows what arrives.

#include <QHash>
#include <QString>
#include <QWidget>

class MyGroupBox;
class QLabel;
class QTextEdit;
class SigMan;

namespace tw_metadata_panel {

// The rich text a box shows for a text: its line ends as line breaks, the whole
// right-aligned. Nothing else is escaped: the texts carry the program's own markup,
// and their sender escapes the values it puts in.
QString box_html(const QString &text);

} // namespace tw_metadata_panel

class TW_Metadata_Panel : public QWidget {
    Q_OBJECT
public:
    // Builds the column and registers its six slots on the Store's bus: the four
    // boxes' in display order, then the page's and the sheet's. A second panel on
    // the same bus is refused by the bus (BusError); no bus is a TracedError.
    explicit TW_Metadata_Panel(QWidget *parent = nullptr);

    // The box of that identifier ("title", "canon", "local", "file") shows the text;
    // an identifier of no box is a programming error (TracedError).
    void do_update_text(const QString &id, const QString &text);
    void do_update_page(const QString &text);
    void do_update_sheet(const QString &text);

    // The box of that identifier, or nullptr.
    QTextEdit *box(const QString &id) const { return m_boxes.value(id); }
    QLabel *page() const { return m_page; }
    QLabel *sheet() const { return m_sheet; }

private:
    MyGroupBox *makeBox(SigMan &bus, const QString &id, const QString &title, int lines,
                        const QString &slot_name);

    QLabel *m_page = nullptr;
    QLabel *m_sheet = nullptr;
    QHash<QString, QTextEdit *> m_boxes;
};
