#include "HomePageWindow.h"

#include <jsonread/JsonReader.h>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <vekim/IVekIM.h>

#include "HomePage.h"
#include "PageHost.h"
#include "TitleBar.h"

namespace {

const int kWidth = 720;
const int kHeight = 560;
const int kAnswerHeight = 40;
const int kTitleHeight = 40;
// A page's title is the page's text: one line, bounded.
const int kMaxTitle = 100;
// A call larger than this is not read at all.
const int kMaxPageCall = 64 * 1024;

}  // namespace

HomePageWindow::HomePageWindow(const QString& uid, const QString& account)
    : ShadowWindow(nullptr),
      uid_(uid),
      account_(account),
      title_(new QLabel),
      host_(new PageHost(this)),
      answer_(new QLabel(this)) {
    setObjectName(QStringLiteral("HomePageWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    resize(kWidth, kHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TitleBar(this, true, CloseButton::SignalOnly);
    bar->setFixedHeight(kTitleHeight);
    auto* barRow = new QHBoxLayout(bar);
    // Clear of the bar's own buttons at its right end.
    barRow->setContentsMargins(16, 0, 80, 0);
    title_->setParent(bar);
    title_->setObjectName(QStringLiteral("windowTitle"));
    // The page names itself: its words are text, never markup.
    title_->setTextFormat(Qt::PlainText);
    barRow->addWidget(title_);
    column->addWidget(bar);
    connect(bar->closeButton(), &QPushButton::clicked, this, &QWidget::close);
    setWindowTitle(HomePage::titleFor(uid, account));
    connect(this, &QWidget::windowTitleChanged, title_, &QLabel::setText);
    title_->setText(windowTitle());
    column->addWidget(host_, 1);
    answer_->setObjectName(QStringLiteral("answer"));
    answer_->setTextFormat(Qt::PlainText);
    // Always there, empty until the first answer: the page is never resized
    // under the user's click (resizing the browser takes the activation back
    // to this window, away from the chat the answer is about).
    answer_->setFixedHeight(kAnswerHeight);
    column->addWidget(answer_);

    connect(host_, &PageHost::pageCalled, this, &HomePageWindow::onPageCalled);
    connect(host_, &PageHost::titleChanged, this, &HomePageWindow::onTitleChanged);
}

QString HomePageWindow::answerText() const {
    return answer_->text();
}

void HomePageWindow::present() {
    if (!isVisible()) {
        show();
        // The browser takes the size the layout gave its host.
        host_->load(HomePage::urlFor(uid_, account_));
    }
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void HomePageWindow::onPageCalled(const QString& function, const QString& argument) {
    if (function != QLatin1String("V8_Extern_NewFrame") || argument.size() > kMaxPageCall) {
        return;
    }
    const QJsonObject call = jsonread::JsonReader().object(argument.toUtf8());
    if (call.value(QStringLiteral("action")).toString() != QLatin1String("chat")) {
        return;
    }
    // The chat is with this window's user, whoever the page names.
    if (account_.isEmpty()) {
        answer(QStringLiteral("不知道这位用户的账号，没法发起聊天。"));
        return;
    }
    // Opened once the page's call has returned: the browser waits for this
    // handler, and the chat window is to come up after the page's click.
    QTimer::singleShot(0, this, [this] {
        emit chatRequested(account_);
        answer(VEKIM::ins()->isSessionOpen(account_)
                   ? QStringLiteral("已打开与 %1 的聊天。").arg(account_)
                   : QStringLiteral("没能打开与 %1 的聊天。").arg(account_));
    });
}

void HomePageWindow::onTitleChanged(const QString& title) {
    QString line = title.left(kMaxTitle).simplified();
    if (line.isEmpty()) {
        return;
    }
    setWindowTitle(line);
    if (!shown_) {
        shown_ = true;
        emit pageShown(line);
    }
}

void HomePageWindow::answer(const QString& text) {
    answer_->setText(text);
}
