#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class ElidedLabel;
class QLabel;
class QPushButton;
class SegmentedControl;

// The row above the cloud pane's editor. With a file: its symbol and whole path, a dot
// while it has unsaved changes, the Edit/Preview switch for files that have a preview,
// History, Comments and Save. Without one: the project's description.
class CloudEditorHeader : public QWidget {
    Q_OBJECT
public:
    struct State {
        std::optional<QString> path;
        bool unsaved = false;
        bool hasPreview = false;
        bool preview = false;
        bool canSave = false;
        QString description;
        bool operator==(const State&) const = default;
    };

    explicit CloudEditorHeader(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }

    ElidedLabel* pathLabel() const { return m_path; }
    QWidget* unsavedDot() const { return m_dot; }
    SegmentedControl* picker() const { return m_picker; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* previewButton() const { return m_preview; }
    QPushButton* historyButton() const { return m_history; }
    QPushButton* commentsButton() const { return m_comments; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* descriptionLabel() const { return m_description; }

signals:
    void previewChosen(bool preview);
    void historyRequested();
    void commentsRequested();
    void saveRequested();

private:
    void restyle();

    State m_state;
    QLabel* m_icon;
    ElidedLabel* m_path;
    QWidget* m_dot;
    SegmentedControl* m_picker;
    QPushButton* m_edit;
    QPushButton* m_preview;
    QPushButton* m_history;
    QPushButton* m_comments;
    QPushButton* m_save;
    QLabel* m_description;
};
