/*
 * Builds a fixed-size login window with its own title bar, an account field, a three-way
 * environment choice and a login button, and turns a submit into the loginRequested signal. The
 * button, Return and Enter all end in submit. Submit trims the account and refuses an empty one
 * with an error under the fields; otherwise it emits the account with the chosen environment's
 * index. Editing the account clears a shown error, and every close the form receives emits closed
 * after the base handling.
 */
#include "LoginForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TitleBar.h"

namespace {

// Fixed by setFixedSize below, so everything in the layout has to fit inside these bounds.
const int kWidth = 360;
const int kHeight = 430;
// The environment the program starts with is the one offered first.
const int kDefaultEnvironment = 2;

}  // namespace

LoginForm::LoginForm(QWidget* parent) : ShadowWindow(parent) {
    setObjectName(QStringLiteral("LoginForm"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(QStringLiteral("corvala"));
    setFixedSize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The bar's close button only signals; the form connects it to close below, so closeEvent, and
    // with it closed, runs as for any other close.
    auto* bar = new TitleBar(this, true, CloseButton::SignalOnly);
    bar->setFixedHeight(36);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(14, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("corvala"), bar);
    title->setObjectName(QStringLiteral("windowTitle"));
    barRow->addWidget(title);
    barRow->addStretch();
    column->addWidget(bar);
    connect(bar->closeButton(), &QPushButton::clicked, this, &QWidget::close);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(36, 28, 36, 32);
    body->setSpacing(10);
    column->addLayout(body);

    auto* brand = new QLabel(QStringLiteral("corvala"), this);
    brand->setObjectName(QStringLiteral("brand"));
    brand->setAlignment(Qt::AlignCenter);
    body->addWidget(brand);
    auto* hint = new QLabel(QStringLiteral("登录后开始聊天"), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setAlignment(Qt::AlignCenter);
    body->addWidget(hint);
    body->addSpacing(18);

    body->addWidget(new QLabel(QStringLiteral("账号"), this));
    account_ = new QLineEdit(this);
    account_->setPlaceholderText(QStringLiteral("请输入账号"));
    account_->setMaxLength(64);
    body->addWidget(account_);

    body->addWidget(new QLabel(QStringLiteral("服务环境"), this));
    environment_ = new QComboBox(this);
    // The index goes to the program, which picks the IM application and the
    // web services by it: 0 the live service, 1 and 2 the two test services,
    // which share one test application.
    const char* const names[] = {"正式环境", "测试环境", "开发环境"};
    // Each item's data is its own index, so currentData in submit yields 0, 1 or 2 whatever the
    // shown names say.
    for (int env = 0; env < 3; ++env) {
        environment_->addItem(QString::fromUtf8(names[env]), env);
    }
    environment_->setCurrentIndex(kDefaultEnvironment);
    body->addWidget(environment_);
    auto* meaning = new QLabel(QStringLiteral("决定登录后连接哪一套消息和网页服务"), this);
    meaning->setObjectName(QStringLiteral("hint"));
    meaning->setWordWrap(true);
    body->addWidget(meaning);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("error"));
    body->addWidget(error_);
    body->addStretch();

    login_ = new QPushButton(QStringLiteral("登录"), this);
    login_->setObjectName(QStringLiteral("h30_r15_main_color"));
    login_->setCursor(Qt::PointingHandCursor);
    login_->setDefault(true);
    body->addWidget(login_);

    // Return in any field logs in: the fields leave it to the form
    // (keyPressEvent), the login button clicks itself.
    connect(login_, &QPushButton::clicked, this, &LoginForm::submit);
    // What the error asked for is being done: it goes.
    connect(account_, &QLineEdit::textEdited, error_, &QLabel::clear);
    // Tab moves from the account to the environment, then to the login button.
    setTabOrder(account_, environment_);
    setTabOrder(environment_, login_);
    center();
}

QString LoginForm::errorText() const {
    return error_->text();
}

void LoginForm::submit() {
    // Trimmed first: an account of only spaces counts as empty and is refused, and one with spaces
    // around it goes out without them.
    const QString account = account_->text().trimmed();
    if (account.isEmpty()) {
        error_->setText(QStringLiteral("请输入账号"));
        account_->setFocus();
        return;
    }
    // Cleared before emitting, so the refusal from an earlier empty try does not stay up beside a
    // valid request.
    error_->clear();
    emit loginRequested(account, environment_->currentData().toInt());
}

void LoginForm::keyPressEvent(QKeyEvent* event) {
    // Both the main Return key and the keypad Enter submit; the event is accepted so it goes no
    // further.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        submit();
        return;
    }
    // Every other key keeps the base window's handling.
    ShadowWindow::keyPressEvent(event);
}

void LoginForm::closeEvent(QCloseEvent* event) {
    // The base handler runs first; closed follows it unconditionally, whether the close came from
    // the title bar or elsewhere.
    ShadowWindow::closeEvent(event);
    emit closed();
}
