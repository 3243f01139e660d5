#pragma once

#include "core/github/PullRequest.h"
#include "shared/theme/ThemeColor.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

class Chip;
class ErrorCard;
class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;
class SymbolView;

// The detail of one pull request: the header with its chips, the error line, the checks,
// the review actions and, while it is open, the merge controls. It is made afresh for each
// pull request read and only reports what the user asks for; the panel acts on it.
class PullRequestContent : public QWidget {
    Q_OBJECT
public:
    PullRequestContent(const GitHub::PullRequest& pr, const QString& baseBranch, QWidget* parent = nullptr);

    const GitHub::PullRequest& pullRequest() const { return m_pr; }

    // The error's text under a bold heading that says what failed (none when empty).
    void setError(const std::optional<QString>& error, const QString& heading = QString());
    // Selects the method's entry of the picker; a value it does not offer selects none.
    void setMergeMethod(const QString& method);

    // The words of gh turned into labels, and the colours the panel gives them.
    static QString stateText(const GitHub::PullRequest& pr);
    static ThemeColor stateTint(const GitHub::PullRequest& pr);
    static QString reviewText(const QString& decision);
    static ThemeColor reviewTint(const QString& decision);
    static ThemeColor color(const QString& outcome);
    static QString symbol(const QString& outcome);
    // A check's state in words, for those who cannot see its symbol.
    static QString outcomeWords(const QString& outcome);
    // Capitalizes word by word: first letter upper case, the rest lower.
    static QString capitalized(const QString& text);
    // The address a link opens, when there is one that can be opened.
    static std::optional<QUrl> link(const QString& text);

    struct CheckRow {
        GitHub::Check check;
        SymbolView* symbol = nullptr;
        QPushButton* rerun = nullptr;   // only for a failure with a run id
        QAbstractButton* link = nullptr; // only with an address that opens
    };

    QLabel* title() const { return m_title; }
    QList<Chip*> chips() const { return m_chips; }
    QLabel* errorLabel() const;
    QLabel* errorHeading() const;
    QAbstractButton* refreshButton() const { return m_refresh; }
    QAbstractButton* openButton() const { return m_open; }
    QPushButton* fixButton() const { return m_fix; }
    QLabel* noChecksLabel() const { return m_noChecks; }
    const QList<CheckRow>& checkRows() const { return m_rows; }
    QPushButton* aiReviewButton() const { return m_aiReview; }
    QPushButton* addressButton() const { return m_address; }
    QPushButton* updateButton() const { return m_update; }
    QWidget* mergeCard() const { return m_mergeCard; }
    QComboBox* mergePicker() const { return m_picker; }
    QPushButton* readyButton() const { return m_ready; }
    QPushButton* mergeButton() const { return m_merge; }

signals:
    void refreshRequested();
    void openRequested(const QUrl& url);
    void fixRequested(const QList<GitHub::Check>& failed);
    void rerunRequested(const QString& runID);
    void aiReviewRequested();
    void addressRequested();
    void updateRequested();
    void readyRequested();
    void mergeRequested();
    // The user picked a method (never while the picker is filled or synced).
    void mergeMethodChosen(const QString& method);

private:
    QWidget* makeHeader();
    QWidget* makeChecksCard();
    QWidget* makeReviewCard();
    QWidget* makeMergeCard();
    QWidget* makeCheckRow(const GitHub::Check& check);
    void restyle();

    GitHub::PullRequest m_pr;
    QString m_base;
    QLabel* m_title = nullptr;
    QList<Chip*> m_chips;
    ErrorCard* m_errorCard = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QAbstractButton* m_open = nullptr;
    QPushButton* m_fix = nullptr;
    QLabel* m_noChecks = nullptr;
    QList<CheckRow> m_rows;
    QList<QLabel*> m_subtleLabels;
    QPushButton* m_aiReview = nullptr;
    QPushButton* m_address = nullptr;
    QPushButton* m_update = nullptr;
    QWidget* m_mergeCard = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_ready = nullptr;
    QPushButton* m_merge = nullptr;
};
