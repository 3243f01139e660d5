#pragma once

#include "shared/models/DiffComment.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class SegmentedControl;

// The bar between the changes list and the diff: the Unified/Split choice, the Viewed
// box of the selected file, and the comments waiting to be sent with Send to Agent (or
// a hint when there are none). It shows what it is given and reports what is clicked.
class DiffToolbar : public QWidget {
    Q_OBJECT
public:
    explicit DiffToolbar(QWidget* parent = nullptr);

    void setSplit(bool split);
    // None hides the box (no file selected).
    void setViewed(std::optional<bool> viewed);
    void setComments(const QList<DiffComment>& comments);

    // "1 comment", "2 comments".
    static QString commentCountTitle(qsizetype count);
    // "path:line — text", safe as a menu item's text: an "&" stays an ampersand and a tab
    // does not start a shortcut column.
    static QString menuText(const DiffComment& comment);

    QAbstractButton* unifiedButton() const;
    QAbstractButton* splitButton() const;
    QCheckBox* viewedBox() const { return m_viewed; }
    QToolButton* commentsButton() const { return m_comments; }
    QMenu* commentsMenu() const { return m_menu; }
    QPushButton* sendButton() const { return m_send; }
    QLabel* hint() const { return m_hint; }
    // A spinner in the row's free space while the changes load, where it covers nothing.
    void setBusy(bool busy);
    QWidget* spinner() const { return m_spinner; }

signals:
    void splitChosen(bool split);
    void viewedToggled(bool viewed);
    void sendRequested();
    void discardRequested();

private:
    void restyle();

    SegmentedControl* m_picker;
    QAbstractButton* m_unified;
    QAbstractButton* m_splitButton;
    QCheckBox* m_viewed;
    QToolButton* m_comments;
    QMenu* m_menu;
    QPushButton* m_send;
    QLabel* m_hint;
    QWidget* m_spinner;
};
