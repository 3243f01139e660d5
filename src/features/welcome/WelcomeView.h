#pragma once

#include <QScrollArea>

#include <functional>

class AppStore;
class QPushButton;

// What the main window shows while nothing is selected: a few lines about the
// application, the two ways to bring in a repository, and each agent's card so that the
// agents can be installed and signed in before the first workspace. It keeps no state.
class WelcomeView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kTextWidth = 520;
    static constexpr int kCardsWidth = 560;

    WelcomeView(AppStore& store, std::function<void()> onAddRepo, std::function<void()> onClone,
                QWidget* parent = nullptr);

private:
    void restyle();

    QPushButton* m_open;
    QPushButton* m_clone;
};
