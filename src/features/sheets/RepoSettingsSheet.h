#pragma once

#include "shared/components/SheetDialog.h"
#include "shared/models/Repo.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

class AppStore;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// Edits a copy of one repository's settings: the default base branch and the run, extra
// action, archive and setup scripts, all stored exactly as typed. Save hands the copy to
// AppStore::updateRepo() and closes; Cancel or Escape closes and forgets the edits.
//
// Made for each presentation: new RepoSettingsSheet(store, repo, window)->present(); it
// deletes itself when closed. The branch list loads while it is open.
class RepoSettingsSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;

    RepoSettingsSheet(AppStore& store, Repo repo, QWidget* parent = nullptr);

    // The edited copy.
    const Repo& repo() const { return m_repo; }
    QStringList branches() const { return m_branches; }
    bool branchesLoaded() const { return m_branchesLoaded; }

    QComboBox* basePicker() const { return m_base; }
    QLineEdit* runScriptField() const { return m_run; }
    QPlainTextEdit* extraActionsEditor() const { return m_extra; }
    QLineEdit* archiveScriptField() const { return m_archive; }
    QPlainTextEdit* setupScriptEditor() const { return m_setup; }

    void save();

    // A footer as rich text: everything escaped, the back-quoted parts set as code.
    static QString footerHtml(const QString& text);

signals:
    void branchesChanged();

private:
    static QCoro::Task<> loadBranches(QPointer<RepoSettingsSheet> sheet, QString path);
    void setBranches(QStringList branches);
    void addSection(const QString& header, QWidget* control, const QString& footer);

    AppStore& m_store;
    Repo m_repo;
    QStringList m_branches;
    bool m_branchesLoaded = false;

    QComboBox* m_base;
    QLineEdit* m_run;
    QPlainTextEdit* m_extra;
    QLineEdit* m_archive;
    QPlainTextEdit* m_setup;
};
