#pragma once

#include "features/suggestions/MentionFiles.h"
#include "features/suggestions/Suggestion.h"
#include "shared/models/ChatTab.h"
#include "shared/models/Workspace.h"

#include <QList>
#include <QCoroTask>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class AppStore;
class ComposerControls;
class ComposerEditor;
class QMimeData;
class QVBoxLayout;
class QVariantAnimation;
class QueuedRow;
class SuggestionList;

// The card at the foot of a chat in which the user writes to the chat's agent: queued
// messages, the completion list for the word being typed, the editor and the controls.
// The chat pane owns the draft (draft()/setDraft()) and hands in the chat as it changes;
// running and the queue the composer follows from the store itself.
class Composer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 860;

    Composer(AppStore& store, Workspace workspace, ChatTab chat, QWidget* parent = nullptr);
    ~Composer() override;

    QString draft() const;
    void setDraft(const QString& text);

    // The chat with new values (agent, session, model): the draft and focus stay. Another
    // workspace reloads the file list.
    void setChat(const Workspace& workspace, const ChatTab& chat);
    const ChatTab& chat() const { return m_chat; }
    const Workspace& workspace() const { return m_workspace; }

    bool isRunning() const { return m_running; }
    bool plan() const { return m_plan; }
    void setPlan(bool plan);
    int highlighted() const { return m_highlighted; }
    bool isDropTargeted() const { return m_dropTargeted; }
    // The file list for "@" mentions; empty until it has loaded.
    const MentionFiles& files() const { return m_files; }
    bool filesLoaded() const { return m_filesLoaded; }

    // The suggestions for the draft as it is now.
    QList<Suggestion> matches() const;

    void accept(const Suggestion& suggestion);
    void send();
    // Pasted or dropped data: local files are imported, else an image is saved; true when
    // anything of it was taken.
    bool attach(const QMimeData* data);
    // Opens the attach dialog; the chosen items are added when it is accepted.
    void pickAttachments();
    void addReferences(const QStringList& paths);

    // Whether pasted or dropped data holds something to attach rather than text.
    static bool isAttachable(const QMimeData* data);
    static bool hasLocalFiles(const QMimeData* data);

    ComposerEditor* editor() const { return m_editor; }
    SuggestionList* suggestionList() const { return m_list; }
    ComposerControls* controls() const { return m_controls; }
    QList<QueuedRow*> queuedRows() const;
    QWidget* card() const;

signals:
    void draftChanged(const QString& draft);
    // The attach dialog opened (tests drive it).
    void pickerOpened(QWidget* dialog);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool handleKey(QKeyEvent* event);
    void draftEdited();
    void refreshList();
    void refreshQueue();
    void refreshRunning();
    void updatePlaceholder();
    void loadFiles();
    bool handleDrag(QEvent* event);
    void setDropTargeted(bool targeted);
    QPixmap shadow(bool focused);
    static QCoro::Task<void> fetchFiles(QPointer<Composer> self, QString worktree, QUuid workspaceId);

    AppStore& m_store;
    Workspace m_workspace;
    ChatTab m_chat;
    bool m_running = false;
    bool m_plan = false;
    bool m_dropTargeted = false;
    MentionFiles m_files;
    bool m_filesLoaded = false;
    bool m_filesAsked = false;
    int m_highlighted = 0;
    // 0 unfocused .. 1 focused, eased.
    qreal m_focus = 0;

    class Card;
    Card* m_card;
    QVBoxLayout* m_queueBox;
    SuggestionList* m_list;
    ComposerEditor* m_editor;
    ComposerControls* m_controls;
    QVariantAnimation* m_focusAnimation;
    // Blurred shadows by focus, for the card size and appearance they were made for.
    QPixmap m_shadows[2];
    QSize m_shadowSize;
    QColor m_shadowAccent;
};
