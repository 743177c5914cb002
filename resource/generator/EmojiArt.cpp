/*
 * Draws one emoji image: a shaded round face whose colour depends on index, with the code's word
 * inside. draw strips the brackets, splits the word into one or two lines, and picks the largest
 * font that fits a box 80% wide and 74% high. If the word is empty or the font lacks a glyph, it
 * draws a plain face with eyes and a smile instead.
 */
#include "EmojiArt.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>

#include "ArtFont.h"

namespace {

// Short words on one line, longer ones on two lines of at most two characters.
QStringList wordLines(const QString& word) {
    if (word.size() <= 2) {
        return {word};
    }
    // Rounds up for the first line: 3 characters split 2+1, 4 split 2+2, 5 split 3+2.
    const int split = (word.size() + 1) / 2;
    return {word.left(split), word.mid(split)};
}

// The largest font with which every line fits into `box`.
QFont fittingFont(const QStringList& lines, const QSizeF& box) {
    // Steps down by 0.5 px from the box height until the widest line fits the width and the lines,
    // each 1.25 cap heights tall, fit the height; if nothing above 5 fits, the font is 5 px.
    for (qreal size = box.height(); size > 5; size -= 0.5) {
        const QFont font = ArtFont::font(size);
        const QFontMetricsF metrics(font);
        qreal widest = 0;
        for (const QString& line : lines) {
            widest = qMax(widest, metrics.horizontalAdvance(line));
        }
        if (widest <= box.width() && metrics.capHeight() * 1.25 * lines.size() <= box.height()) {
            return font;
        }
    }
    return ArtFont::font(5);
}

void drawPlainFace(QPainter& p, const QRectF& face, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const qreal eye = face.width() * 0.09;
    p.drawEllipse(
        QPointF(face.center().x() - face.width() * 0.17, face.center().y() - face.height() * 0.1),
        eye, eye);
    p.drawEllipse(
        QPointF(face.center().x() + face.width() * 0.17, face.center().y() - face.height() * 0.1),
        eye, eye);
    p.setPen(QPen(ink, face.width() * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF mouth(face.center().x() - face.width() * 0.2,
                       face.center().y() - face.height() * 0.05, face.width() * 0.4,
                       face.height() * 0.3);
    // Qt measures angles in 1/16 degree, counterclockwise from 3 o'clock, so 200° through 340° is
    // the lower arc: a smile.
    p.drawArc(mouth, 200 * 16, 140 * 16);
}

}  // namespace

QImage EmojiArt::draw(const QString& code, int index) {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // Neighbouring codes get clearly different colours (golden-angle hue steps).
    const QColor base = QColor::fromHsvF(std::fmod(index * 0.618034, 1.0), 0.62, 0.93);
    const QColor rim = base.darker(135);
    // Inset by 1 px so the rim's pen is not clipped at the image edge.
    const QRectF face = QRectF(0, 0, kSize, kSize).adjusted(1, 1, -1, -1);
    // The gradient's centre is moved up and to the left, so the highlight sits there.
    QRadialGradient shine(face.center() - QPointF(kSize * 0.18, kSize * 0.2), kSize * 0.75);
    shine.setColorAt(0, base.lighter(125));
    shine.setColorAt(1, base);
    p.setPen(QPen(rim, 1));
    p.setBrush(shine);
    p.drawEllipse(face);

    QString word = code;
    if (word.startsWith(QLatin1Char('[')) && word.endsWith(QLatin1Char(']'))) {
        word = word.mid(1, word.size() - 2);
    }
    const QStringList lines = wordLines(word);
    const QSizeF box(kSize * 0.80, kSize * 0.74);
    const QFont font = fittingFont(lines, box);
    // An empty word comes from a code such as "[]".
    if (word.isEmpty() || !ArtFont::canShow(font, word)) {
        drawPlainFace(p, face, rim.darker(160));
        return image;
    }

    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.capHeight() * 1.25;
    // Centres the block of lines vertically: starting from the top of the block, it goes down one
    // cap height plus 10% of a line height to reach the first baseline.
    qreal baseline =
        face.center().y() - lineHeight * lines.size() / 2 + metrics.capHeight() + lineHeight * 0.1;
    QPainterPath text;
    for (const QString& line : lines) {
        text.addText(face.center().x() - metrics.horizontalAdvance(line) / 2, baseline, font, line);
        baseline += lineHeight;
    }
    p.setBrush(Qt::NoBrush);
    // The outline is stroked before the white fill, so the fill covers the inner half of the 2 px
    // stroke and only the outer half shows.
    p.strokePath(text, QPen(rim.darker(150), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(text, Qt::white);
    return image;
}
