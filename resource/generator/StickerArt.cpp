/*
 * Paints the sticker and tab images with QPainter onto transparent premultiplied ARGB images. Both
 * go through drawHead, which takes the creature's three colours from lookOf. It draws what sits on
 * top of the head, then the head ellipse over it, then the face, whose eyes and mouth follow a
 * mood taken modulo 6. sticker passes its index as the mood, also uses it to tilt the head, and
 * adds an outlined caption. tab always uses mood 0 and greys the tab that is not chosen.
 */
#include "StickerArt.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "ArtFont.h"

namespace {

// The three colours of a creature: fur fills the head and ears, ink draws outlines, eyes, mouth
// and the caption's fill, and accent fills the rabbit's inner ears and the chick's beak.
struct Look {
    QColor fur;
    QColor ink;
    QColor accent;
};

// Smiley and any value outside the enum fall through to the colours after the switch.
Look lookOf(StickerArt::Creature creature) {
    switch (creature) {
        case StickerArt::Cat:
            return {QColor(0xF4, 0xA2, 0x59), QColor(0x4A, 0x2C, 0x17), QColor(0xFF, 0xD8, 0xB0)};
        case StickerArt::Rabbit:
            return {QColor(0xFB, 0xF3, 0xF6), QColor(0x4B, 0x3B, 0x47), QColor(0xF5, 0xA9, 0xC0)};
        case StickerArt::Chick:
            return {QColor(0xFF, 0xD4, 0x47), QColor(0x3D, 0x32, 0x10), QColor(0xFF, 0x8A, 0x2B)};
        case StickerArt::Smiley:
            break;
    }
    return {QColor(0xFF, 0xC8, 0x3D), QColor(0x5A, 0x3A, 0x0A), QColor(0xFF, 0x9E, 0x9E)};
}

// What sits on top of the head: ears, a tuft or nothing.
void drawHeadTop(QPainter& p, StickerArt::Creature creature, const QRectF& head, const Look& look) {
    const qreal w = head.width();
    // The outline width scales with the head: for a sticker head 92.8 pixels wide it is about 2.3
    // pixels.
    const QPen outline(look.ink, w * 0.025, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(outline);
    if (creature == StickerArt::Cat) {
        // side is -1 for the left ear and 1 for the right, so one set of offsets is mirrored
        // across the head's centre; the ear tips reach 0.08w above the head's top.
        for (int side : {-1, 1}) {
            const qreal cx = head.center().x() + side * w * 0.30;
            QPolygonF ear;
            ear << QPointF(cx - side * w * 0.22, head.top() + w * 0.22)
                << QPointF(cx + side * w * 0.10, head.top() - w * 0.08)
                << QPointF(cx + side * w * 0.16, head.top() + w * 0.30);
            p.setBrush(look.fur);
            p.drawPolygon(ear);
        }
    } else if (creature == StickerArt::Rabbit) {
        for (int side : {-1, 1}) {
            const QRectF ear(head.center().x() + side * w * 0.17 - w * 0.11, head.top() - w * 0.42,
                             w * 0.22, w * 0.62);
            p.setBrush(look.fur);
            p.drawEllipse(ear);
            // The inner ear is filled without a pen and inset from the outer one; the outline pen
            // is set back so the next ear gets its edge.
            p.setPen(Qt::NoPen);
            p.setBrush(look.accent);
            p.drawEllipse(ear.adjusted(w * 0.05, w * 0.08, -w * 0.05, -w * 0.14));
            p.setPen(outline);
        }
    } else if (creature == StickerArt::Chick) {
        // With no brush the open curve of the tuft is only stroked, not closed and filled.
        p.setBrush(Qt::NoBrush);
        QPainterPath tuft;
        tuft.moveTo(head.center().x(), head.top() + w * 0.04);
        tuft.cubicTo(head.center().x() - w * 0.05, head.top() - w * 0.12,
                     head.center().x() + w * 0.10, head.top() - w * 0.14,
                     head.center().x() + w * 0.06, head.top() - w * 0.02);
        p.drawPath(tuft);
    }
}

// The face: eyes and mouth change with `mood`.
void drawFace(QPainter& p, StickerArt::Creature creature, const QRectF& head, const Look& look,
              int mood) {
    const qreal w = head.width();
    // The face hangs off c, 0.05w below the head's centre; with w at 92.8 each eye sits about 16.7
    // pixels to one side of it.
    const QPointF c = head.center() + QPointF(0, w * 0.05);
    const QPointF leftEye = c + QPointF(-w * 0.18, -w * 0.08);
    const QPointF rightEye = c + QPointF(w * 0.18, -w * 0.08);
    const QPen line(look.ink, w * 0.035, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const qreal eye = w * 0.055;

    // Cheeks.
    p.setPen(Qt::NoPen);
    // The cheeks are translucent (alpha 110 of 255), so the fur shows through them.
    p.setBrush(QColor(0xFF, 0x7A, 0x8A, 110));
    p.drawEllipse(c + QPointF(-w * 0.30, w * 0.08), w * 0.08, w * 0.05);
    p.drawEllipse(c + QPointF(w * 0.30, w * 0.08), w * 0.08, w * 0.05);

    // Each eye helper sets its own pen and brush, so the cases below can mix them in any order;
    // dotEye adds a small white highlight up and to the left of the pupil.
    auto dotEye = [&](const QPointF& at, qreal r) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.ink);
        p.drawEllipse(at, r, r);
        p.setBrush(Qt::white);
        p.drawEllipse(at + QPointF(-r * 0.35, -r * 0.35), r * 0.32, r * 0.32);
    };
    // Qt arc angles are in sixteenths of a degree: up draws the upper arc from 20° to 160°,
    // otherwise the lower arc from 200° to 340°.
    auto arcEye = [&](const QPointF& at, bool up) {
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        const QRectF r(at.x() - eye * 1.3, at.y() - eye, eye * 2.6, eye * 2);
        p.drawArc(r, up ? 20 * 16 : 200 * 16, 140 * 16);
    };

    // Stickers 0 to 5 and 6 to 11 repeat the same six faces; index 7, for instance, gives mood 1,
    // and both eyes become upper arcs.
    switch (mood % 6) {
        case 0:  // content
            dotEye(leftEye, eye);
            dotEye(rightEye, eye);
            break;
        case 1:  // laughing
        case 5:  // sleepy
            arcEye(leftEye, mood % 6 == 1);
            arcEye(rightEye, mood % 6 == 1);
            break;
        case 2:  // winking
            dotEye(leftEye, eye);
            arcEye(rightEye, true);
            break;
        case 3:  // surprised
            dotEye(leftEye, eye * 1.4);
            dotEye(rightEye, eye * 1.4);
            break;
        case 4:  // sad
            dotEye(leftEye, eye);
            dotEye(rightEye, eye);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x6C, 0xB8, 0xFF));
            p.drawEllipse(rightEye + QPointF(w * 0.02, w * 0.12), w * 0.03, w * 0.05);
            break;
    }

    // Beak or mouth.
    const QPointF m = c + QPointF(0, w * 0.12);
    if (creature == StickerArt::Chick) {
        QPolygonF beak;
        // Only moods 1 and 3 open the beak, which moves its tip from 0.06w to 0.10w below the
        // mouth point. The early return skips the mouth; whiskers are drawn only for the cat, so
        // nothing else is lost.
        const bool open = mood % 6 == 1 || mood % 6 == 3;
        beak << m + QPointF(-w * 0.08, -w * 0.04) << m + QPointF(w * 0.08, -w * 0.04)
             << m + QPointF(0, open ? w * 0.10 : w * 0.06);
        p.setPen(QPen(look.ink, w * 0.02, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(look.accent);
        p.drawPolygon(beak);
        return;
    }
    // Moods 0 and 2 take the default lower arc; this pen stays set for the filled mouth of moods 1
    // and 3, which therefore gets an ink outline.
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    switch (mood % 6) {
        case 1:
        case 3: {
            p.setBrush(QColor(0xD9, 0x4A, 0x5A));
            // The open mouth is a circle of radius 0.09w for mood 1 and 0.06w for mood 3, moved
            // down by half its radius.
            const qreal r = mood % 6 == 1 ? w * 0.09 : w * 0.06;
            p.drawEllipse(m + QPointF(0, r * 0.5), r, r);
            break;
        }
        case 4:
            p.drawArc(QRectF(m.x() - w * 0.09, m.y() + w * 0.02, w * 0.18, w * 0.12), 20 * 16,
                      140 * 16);
            break;
        case 5:
            p.drawLine(m + QPointF(-w * 0.05, w * 0.03), m + QPointF(w * 0.05, w * 0.03));
            break;
        default:
            p.drawArc(QRectF(m.x() - w * 0.10, m.y() - w * 0.08, w * 0.20, w * 0.14), 200 * 16,
                      140 * 16);
            break;
    }
    if (creature == StickerArt::Cat) {  // whiskers
        p.setPen(QPen(look.ink, w * 0.015, Qt::SolidLine, Qt::RoundCap));
        // Two whiskers per side run from 0.30w to 0.48w out from c, with k spreading them above
        // and below.
        for (int side : {-1, 1}) {
            for (int k : {-1, 1}) {
                p.drawLine(c + QPointF(side * w * 0.30, w * 0.02 + k * w * 0.02),
                           c + QPointF(side * w * 0.48, k * w * 0.06));
            }
        }
    }
}

// The head top is drawn first so that the head ellipse covers the bases of the ears and the tuft.
void drawHead(QPainter& p, StickerArt::Creature creature, const QRectF& head, int mood) {
    const Look look = lookOf(creature);
    drawHeadTop(p, creature, head, look);
    p.setPen(QPen(look.ink, head.width() * 0.025));
    p.setBrush(look.fur);
    p.drawEllipse(head);
    drawFace(p, creature, head, look, mood);
}

}  // namespace

QImage StickerArt::sticker(Creature creature, int index, const QString& caption) {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    // The head tilts a little and sits a little differently on each sticker.
    p.save();
    p.translate(kSize / 2.0, kSize * 0.46);
    // The angle steps through -8, 0, 8, -4 and 4 degrees for indexes 0 to 4: index 2 gives (14 % 5
    // - 2) * 4 = 8.
    p.rotate(((index * 7) % 5 - 2) * 4.0);
    // The rabbit's long ears need a smaller head to stay in the picture.
    const qreal w = kSize * (creature == Rabbit ? 0.50 : 0.58);
    // The pivot is at (80, 73.6); the head's box is 0.9 times as tall as it is wide and is lowered
    // by 6.4 pixels.
    drawHead(p, creature, QRectF(-w / 2, -w / 2 + kSize * 0.04, w, w * 0.9), index);
    p.restore();

    QFont font = ArtFont::font(kSize * 0.15);
    // An empty caption, or one that ArtFont::canShow rejects for this font, leaves the sticker
    // without text.
    if (caption.isEmpty() || !ArtFont::canShow(font, caption)) {
        return image;
    }
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(caption);
    QPainterPath text;
    // The text is centred by its advance width, with its baseline at 148.8 of the 160 pixels.
    text.addText(kSize / 2.0 - width / 2, kSize * 0.93, font, caption);
    // The white stroke goes first and the ink fill over it, so the fill covers the stroke's inner
    // half and leaves a white rim around each glyph.
    p.strokePath(text, QPen(Qt::white, kSize * 0.035, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(text, lookOf(creature).ink);
    return image;
}

QImage StickerArt::tab(Creature creature, bool checked) {
    QImage image(kTabSize, kTabSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A chosen tab gets an opaque white rounded square behind the head.
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        p.drawRoundedRect(QRectF(0, 0, kTabSize, kTabSize), 8, 8);
    }
    const qreal w = kTabSize * 0.58;
    // Tabs always show mood 0, the dotted-eye face, with a 23.2-pixel head whose box starts at
    // 0.30 of the height.
    drawHead(p, creature, QRectF((kTabSize - w) / 2, kTabSize * 0.30, w, w * 0.9), 0);
    // Painting is ended before the pixels are converted and read.
    p.end();
    if (!checked) {  // the tabs not chosen are shown faded
        // Converting to non-premultiplied ARGB first lets each pixel's grey value and new alpha be
        // written directly, without rescaling the colour.
        QImage faded = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < faded.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(faded.scanLine(y));
            for (int x = 0; x < faded.width(); ++x) {
                const int grey = qGray(row[x]);
                // Each pixel becomes its grey value at three quarters of its alpha, rounded down:
                // 255 becomes 191 and 0 stays 0.
                row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) * 3 / 4);
            }
        }
        return faded;
    }
    return image;
}
