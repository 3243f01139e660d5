#pragma once

#include "shared/components/SheetDialog.h"

#include <QCoroTask>
#include <QPointer>

class AppStore;
class CloudStore;
class QLineEdit;

// Asks for a cloud project's name and creates the project. The name goes out exactly as
// typed; only a blank one (spaces and tabs) keeps "Create" disabled. "Create" stays
// disabled while the service works, so a second press cannot make a second project. When
// the service names the new project, it becomes the window's detail; the sheet closes once
// the service has answered, whatever the answer (failures land in the store's error).
//
// Made for each presentation; it deletes itself when closed.
class NewCloudProjectSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    NewCloudProjectSheet(AppStore& store, CloudStore& cloud, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    bool isCreating() const { return m_creating; }


    void create();

private:
    static QCoro::Task<> createIn(AppStore* store, CloudStore* cloud, QPointer<NewCloudProjectSheet> sheet,
                                  QString name);
    void updateAction();

    AppStore& m_store;
    CloudStore& m_cloud;
    bool m_creating = false;
    QLineEdit* m_name;
};
