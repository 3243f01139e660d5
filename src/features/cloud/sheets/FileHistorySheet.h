#pragma once

#include "features/cloud/sheets/ProjectSheet.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class CodeBlock;
class MarkdownCard;
class QLineEdit;
class QPushButton;

// The saved versions of one file as the service lists them, and the text of one version
// fetched by its number. "Load into Editor" hands that text to `onRestore` and closes.
// Only "Done" takes Return, so Return in the version field closes the sheet.
class FileHistorySheet : public ProjectSheet {
    Q_OBJECT
public:
    static constexpr int kWidth = 620;

    FileHistorySheet(MCPClient& client, const QString& projectID, QString path,
                     std::function<void(QString)> onRestore, QWidget* parent = nullptr);

    QString path() const { return m_path; }
    // The list's text; empty (shown as "Loading…") until it arrives.
    QString list() const { return m_list; }
    std::optional<QString> preview() const { return m_preview; }

    MarkdownCard* listCard() const { return m_listCard; }
    QLineEdit* versionField() const { return m_version; }
    QPushButton* showButton() const { return m_show; }
    QPushButton* loadButton() const { return m_load; }
    CodeBlock* previewBlock() const { return m_previewBlock; }

    void showVersion();
    void loadIntoEditor();

signals:
    void listChanged();
    // A version fetch ended, well or not.
    void previewSettled();

private:
    static QCoro::Task<> fetchList(QPointer<FileHistorySheet> sheet, MCPClient* client, QString projectID,
                                   QString path);
    static QCoro::Task<> fetchVersion(QPointer<FileHistorySheet> sheet, MCPClient* client, QString projectID,
                                      QString path, qint64 version);
    void setList(const QString& list);
    void setPreview(const std::optional<QString>& preview);

    QString m_path;
    std::function<void(QString)> m_onRestore;
    QString m_list;
    std::optional<QString> m_preview;
    MarkdownCard* m_listCard;
    QLineEdit* m_version;
    QPushButton* m_show;
    QPushButton* m_load;
    CodeBlock* m_previewBlock = nullptr;
};
