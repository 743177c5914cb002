#pragma once

#include "ShadowWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login form: an account, the service environment (live, test or
// development: the index 0 to 2 handed to the program) and the login
// button. It checks only that an account was given; what a login means is up to
// whoever listens.
class LoginForm : public ShadowWindow {
    Q_OBJECT

public:
    explicit LoginForm(QWidget* parent = nullptr);

    QLineEdit* accountField() const { return account_; }
    QComboBox* environmentBox() const { return environment_; }
    QPushButton* loginButton() const { return login_; }
    QString errorText() const;

signals:
    void loginRequested(const QString& account, int env);
    // The user closed the form.
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void submit();

    QLineEdit* account_;
    QComboBox* environment_;
    QLabel* error_;
    QPushButton* login_;
};
