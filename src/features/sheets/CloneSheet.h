#pragma once

#include "shared/components/SheetDialog.h"

#include <QCoroTask>
#include <QPointer>

class AppStore;
class QLabel;
class QLineEdit;
class Spinner;

// Asks for a git clone address and hands it, without the spaces and tabs around it, to
// AppStore::cloneRepository(), which clones into ~/Quillmere/repos and adds the repository.
// "Clone" stays disabled while the address is blank and once the clone has started; the
// sheet closes when the store has answered (failures go to AppStore::lastError()).
//
// Made for each presentation: new CloneSheet(store, window)->present(); it deletes itself
// when closed. Cancel closes it at once and a clone already started goes on.
class CloneSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    explicit CloneSheet(AppStore& store, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return m_url; }
    bool isCloning() const { return m_cloning; }

    void clone();

private:
    static QCoro::Task<> cloneIn(AppStore* store, QPointer<CloneSheet> sheet, QString address);
    void updateAction();

    AppStore& m_store;
    bool m_cloning = false;
    QLineEdit* m_url;
    QWidget* m_progress;
};
