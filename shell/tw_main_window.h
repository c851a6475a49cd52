#pragma once

// The main window: the pages "Library" (title panel, search panel, the left column
// of audio player over left panel, and the main tab bar) and "Analysis" (a
// placeholder) in a tab widget with its tabs on the left, the menu bar above and
// the status bar below, with its text label and the Audio, Midi and Zoom buttons.
// Made once by the start-up, after the bus, the configuration and the set list and
// before the wiring; every widget in it registers its bus names while it is built.

#include <QMainWindow>
#include <QString>
#include <QWidget>

class QLabel;
class QStatusBar;
class QTabWidget;
class QToolButton;
class SigMan;
class TW_Main_TabBar;

// The status-bar text for `text`: longer than 200 visible characters, its first
// 200 followed by " ...". Markup is not counted and never cut: a tag counts for
// nothing, an entity (&amp;) for one character, and the tags that the cut leaves
// open are closed before the " ...". A text that does not read as rich text is cut
// by its characters alone.
QString status_text(const QString &text);

// The title strip at the top of the Library page.
class Title_Panel : public QWidget {
    Q_OBJECT
public:
    explicit Title_Panel(QWidget *parent = nullptr);
};

// The two placeholder pages: a read-only text box at the left of the page.
class AnalysisTab : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisTab(QWidget *parent = nullptr);
};

class IndexManagementTab : public QWidget {
    Q_OBJECT
public:
    explicit IndexManagementTab(QWidget *parent = nullptr);
};

class Build_Library : public QWidget {
    Q_OBJECT
public:
    explicit Build_Library(QWidget *parent = nullptr);
    TW_Main_TabBar *mainTabBar() const { return m_main_tab_bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TW_Main_TabBar *m_main_tab_bar = nullptr;
};

class Build_Analysis : public QWidget {
    Q_OBJECT
public:
    explicit Build_Analysis(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class Build_UI : public QMainWindow {
    Q_OBJECT
public:
    // Builds the whole window; takes the bus, the constants and the settings from
    // the Store. The start-up sets the size, place and visibility afterwards.
    Build_UI();

    Build_Library *library() const { return m_library; }
    Build_Analysis *analysis() const { return m_analysis; }
    QTabWidget *pages() const { return m_pages; }
    // statusBar() is the window's own (QMainWindow::statusBar), installed here.
    QLabel *statusBarLabel() const { return m_status_label; }
    QToolButton *audio_button() const { return m_audio_button; }
    QToolButton *midi_button() const { return m_midi_button; }
    QToolButton *fullscreen_button() const { return m_fullscreen_button; }

    // The slots' work.
    void update_status(const QString &text);
    // A non-empty list shows the button, an empty one hides it.
    void slot_update_audio_of_statusbar(const QVariant &list);
    void slot_update_midi_of_statusbar(const QVariant &list);
    void slot_announce_do_fullscreen();
    void slot_announce_exit_fullscreen();

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Refuses while the canonical-to-file editor holds unsaved links that the user
    // keeps; else announces sig_preparing_to_exit and closes as usual.
    void closeEvent(QCloseEvent *event) override;

private:
    void on_audio_button_clicked();
    void on_midi_button_clicked();
    void on_fullscreen_button_clicked();

    SigMan *m_bus = nullptr;
    QTabWidget *m_pages = nullptr;
    Build_Library *m_library = nullptr;
    Build_Analysis *m_analysis = nullptr;
    QLabel *m_status_label = nullptr;
    QToolButton *m_audio_button = nullptr;
    QToolButton *m_midi_button = nullptr;
    QToolButton *m_fullscreen_button = nullptr;
};
