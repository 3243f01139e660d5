/*
 * Keeps its own copy of a queued message, set once at construction, and reports a click on the
 * remove button through removeClicked() with that message's id. The row neither hides nor deletes
 * itself; that is left to the receiver.
 */
#pragma once

#include "shared/models/QueuedMessage.h"

#include <QWidget>

class ElidedLabel;
class QToolButton;

// A message waiting for the running turn, above the composer's editor.
class QueuedRow : public QWidget {
    Q_OBJECT
public:
    explicit QueuedRow(const QueuedMessage& message, QWidget* parent = nullptr);

    const QueuedMessage& message() const { return m_message; }
    ElidedLabel* textLabel() const { return m_text; }
    QToolButton* removeButton() const { return m_remove; }

signals:
    void removeClicked(const QUuid& messageId);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void recolour();

    QueuedMessage m_message;
    QLabel* m_clock;
    ElidedLabel* m_text;
    QLabel* m_note;
    QToolButton* m_remove;
};
