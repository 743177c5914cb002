#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A round avatar picture that can be clicked. It shows an image file, cropped to
// fill the view and clipped to a circle; without a readable image, a plain
// neutral disc.
class AvatarView : public QAbstractButton {
    Q_OBJECT
public:
    explicit AvatarView(QWidget* parent = nullptr);

    // Show the image file at `path`; when it cannot be read, the image at
    // `fallbackPath` if one is given, else the plain disc.
    void setAvatar(const QString& path, const QString& fallbackPath);

    // The file shown now (empty when none) and its image.
    QString avatarPath() const { return path_; }
    // The second argument of the last setAvatar call.
    QString fallbackGiven() const { return fallbackGiven_; }
    QPixmap avatar() const { return image_; }

    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString path_;
    QString fallbackGiven_;
    QPixmap image_;
};
