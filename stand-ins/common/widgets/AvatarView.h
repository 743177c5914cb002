#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

// A round avatar picture that can be clicked. It shows an image file, cropped to
// fill the view and clipped to a circle. Until an image is shown (none given
// yet, a download still running or failed, a file that cannot be read) it
// shows the account's first character on a colour of that account, so that a
// person is recognisable without a picture.
class AvatarView : public QAbstractButton {
    Q_OBJECT
public:
    explicit AvatarView(QWidget* parent = nullptr);

    // Show the image file at `path`; when it cannot be read, the image at
    // `fallbackPath` if one is given, else the initial.
    void setAvatar(const QString& path, const QString& fallbackPath);

    // Whose avatar this is: the initial and its colour come from the account.
    void setAccount(const QString& account);
    QString account() const { return account_; }

    // The file shown now (empty when none) and its image.
    QString avatarPath() const { return path_; }
    QPixmap avatar() const { return image_; }

    // What is drawn without an image: the account's first character, upper
    // case, and the colour made from the whole account (the same account gets
    // the same colour in every run). An empty account gives no character and
    // a neutral grey.
    static QString initialOf(const QString& account);
    static QColor colourOf(const QString& account);

    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    QPixmap image_;
    QString account_;
};
