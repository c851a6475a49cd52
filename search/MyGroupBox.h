#pragma once

#include <QGroupBox>
#include <QString>

// The titled frame around a group of controls. It sets no look of its own: the
// application style sheet draws the frame and places the title. Every box joins the
// utilities' registry of group boxes, so that an appearance change can reach them
// all; the caller gives the box its layout and contents.
class MyGroupBox : public QGroupBox {
    Q_OBJECT
public:
    // A checkable box has a check box in its title that enables and disables its
    // contents; the application makes every one of its boxes not checkable.
    MyGroupBox(const QString &title, bool checkable, QWidget *parent = nullptr);
};
