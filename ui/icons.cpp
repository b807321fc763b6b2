/*
 * Builds the program's icons as vector drawings that a QIcon engine paints on demand, so each icon
 * is sharp at any size and in its disabled and hot colours. Each public function passes a drawing
 * lambda to Painted, which wraps it in a PaintedIconEngine. When Qt asks for the icon, paint
 * centres a square in the target rectangle, scales a 32-unit grid onto it and calls the drawing
 * with the Ink for the requested mode. Outline, Page and Arrow are shared strokes and shapes that
 * the drawings reuse. Every coordinate inside a drawing is in grid units, not pixels.
 */
#include "ui/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>

namespace morvex::ui {

namespace {

// Five colours, each named by its role. A drawing picks colours only from the Ink it is given, so
// InkFor's choice of palette per mode alone produces the disabled and hot looks.
struct Ink {
  QColor line;   // outlines
  QColor paper;  // pages, light fills
  QColor blue;   // main colour
  QColor green;  // direction of travel
  QColor red;    // the phase centre
};

// Modes other than Disabled and Active, which means Normal and Selected, use the default palette.
Ink InkFor(QIcon::Mode mode) {
  switch (mode) {
    case QIcon::Disabled:
      return {QColor(0x8a, 0x8a, 0x8a), QColor(0xee, 0xee, 0xee), QColor(0xb0, 0xb0, 0xb0),
              QColor(0xa0, 0xa0, 0xa0), QColor(0x9a, 0x9a, 0x9a)};
    case QIcon::Active:  // hot: lighter and more saturated
      return {QColor(0x12, 0x3a, 0x6b), QColor(0xff, 0xff, 0xff), QColor(0x3d, 0x9b, 0xff),
              QColor(0x2e, 0xcc, 0x71), QColor(0xff, 0x4d, 0x3d)};
    default:
      return {QColor(0x1f, 0x3a, 0x5f), QColor(0xf7, 0xf9, 0xfc), QColor(0x2b, 0x7b, 0xd6),
              QColor(0x22, 0xa0, 0x5a), QColor(0xd9, 0x3b, 0x2b)};
  }
}

using Drawing = std::function<void(QPainter&, const Ink&)>;

// Paints a drawing made on a 32 x 32 grid into any rectangle.
class PaintedIconEngine : public QIconEngine {
 public:
  explicit PaintedIconEngine(Drawing drawing) : m_drawing(std::move(drawing)) {}

  // The icon state is ignored, so the on and off states look the same. save and restore keep the
  // transform and hint changes from leaking into the caller's painter.
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The drawing stays square and centred. For example, a 48 x 32 rectangle gives side 32, an x
    // offset of 8 and scale 1.
    const int side = std::min(rect.width(), rect.height());
    painter->translate(rect.x() + (rect.width() - side) / 2.0,
                       rect.y() + (rect.height() - side) / 2.0);
    painter->scale(side / 32.0, side / 32.0);
    m_drawing(*painter, InkFor(mode));
    painter->restore();
  }

  // Paints through paint onto a transparent pixmap of exactly the requested size, so a size that
  // is not square leaves transparent margins.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }

  // Qt copies icon engines through clone, so each copy gets its own engine holding the same
  // drawing.
  QIconEngine* clone() const override { return new PaintedIconEngine(m_drawing); }

 private:
  Drawing m_drawing;
};

// QIcon takes ownership of the engine it is given.
QIcon Painted(Drawing drawing) { return QIcon(new PaintedIconEngine(std::move(drawing))); }

// The shared outline pen. Round caps and joins keep corners smooth when scaled. The width is in
// grid units, so 1.4 becomes 2.1 pixels at 48 px.
QPen Outline(const Ink& ink, double width = 1.4) {
  return QPen(ink.line, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A page with a folded corner and a few lines of text.
void Page(QPainter& p, const Ink& ink, const QRectF& r, const QColor& lines) {
  // The folded corner is a square whose side is 30% of the page width. For the 13-unit pages of
  // ConvertIcon that side is 3.9 units.
  const double fold = r.width() * 0.3;
  QPainterPath page;
  page.moveTo(r.topLeft());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.bottomRight());
  page.lineTo(r.bottomLeft());
  page.closeSubpath();
  p.setPen(Outline(ink));
  p.setBrush(ink.paper);
  p.drawPath(page);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
  p.setPen(QPen(lines, 1.6, Qt::SolidLine, Qt::RoundCap));
  // Text lines start 3 units below the fold and repeat every 3.5 units while they stay more than 2
  // units above the bottom. A page at top 2.5 with height 18 and fold 3.9 gets lines at 9.4, 12.9
  // and 16.4.
  for (double y = r.top() + fold + 3; y < r.bottom() - 2; y += 3.5) {
    p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2.5, y));
  }
}

// Draws a shaft and a filled triangular head whose tip lies exactly at to. The head's half-width
// is 1.9 times the line width and its length is 1.1 times that. The shaft stops at the head's base
// with a flat cap, so it cannot poke through the tip.
void Arrow(QPainter& p, const QColor& colour, QPointF from, QPointF to, double width) {
  QLineF shaft(from, to);
  const double head = width * 1.9;
  QLineF back(to, from);
  // With width 3.2 the half-width is 6.08, and the base sits 6.688 units back from the tip along
  // the shaft.
  back.setLength(head * 1.1);
  const QPointF base = back.p2();
  // Only the direction of this perpendicular is used. It becomes the offset that is added to and
  // subtracted from base to give the head's two back corners.
  QLineF normal = back.normalVector();
  normal.setLength(head);
  const QPointF side = normal.p2() - normal.p1();
  QPainterPath path;
  path.moveTo(to);
  path.lineTo(base + side);
  path.lineTo(base - side);
  path.closeSubpath();
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(from, base);
  // The head is filled with no pen so that its tip stays sharp.
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPath(path);
}

}  // namespace

QIcon AppIcon() {
  return Painted([](QPainter& p, const Ink& ink) {
    // The earth, an orbit and a satellite.
    p.setPen(Outline(ink, 1.2));
    p.setBrush(ink.blue);
    p.drawEllipse(QPointF(14, 18), 11, 11);
    p.setPen(QPen(ink.paper, 1.0));
    p.setBrush(Qt::NoBrush);
    // A narrow ellipse and three horizontal lines in paper colour are drawn over the blue disc.
    p.drawEllipse(QPointF(14, 18), 5, 11);
    p.drawLine(QPointF(3, 18), QPointF(25, 18));
    p.drawLine(QPointF(5, 12), QPointF(23, 12));
    p.drawLine(QPointF(5, 24), QPointF(23, 24));
    p.setPen(QPen(ink.green, 1.6, Qt::DashLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, counter-clockwise from three o'clock, so this
    // dashed arc runs from 20 to 140 degrees across the top of the icon.
    p.drawArc(QRectF(1, 1, 30, 30), 20 * 16, 120 * 16);
    p.save();
    // The satellite is drawn in its own frame, moved to the top-right corner and turned 45
    // degrees. The save and restore around it keep that transform from affecting anything drawn
    // later.
    p.translate(26, 6);
    p.rotate(45);
    p.setPen(Outline(ink, 1.0));
    p.setBrush(ink.paper);
    p.drawRect(QRectF(-6, -1.5, 4, 3));
    p.drawRect(QRectF(2, -1.5, 4, 3));
    p.setBrush(ink.red);
    p.drawRect(QRectF(-2, -2.5, 4, 5));
    p.restore();
  });
}

QIcon ImportIcon() {
  return Painted([](QPainter& p, const Ink& ink) {
    p.setPen(Outline(ink));
    p.setBrush(ink.blue.lighter(150));
    // The back of a folder with its tab, in a lighter blue. The slanted front drawn next overlaps
    // it, and the arrow is drawn last so it ends on top of both.
    QPainterPath back;
    back.moveTo(3, 28);
    back.lineTo(3, 10);
    back.lineTo(11, 10);
    back.lineTo(13.5, 13);
    back.lineTo(27, 13);
    back.lineTo(27, 28);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(ink.blue);
    QPainterPath front;
    front.moveTo(3, 28);
    front.lineTo(7, 17);
    front.lineTo(30.5, 17);
    front.lineTo(27, 28);
    front.closeSubpath();
    p.drawPath(front);
    Arrow(p, ink.green, QPointF(20, 1.5), QPointF(20, 15), 3.2);
  });
}

QIcon ConvertIcon() {
  return Painted([](QPainter& p, const Ink& ink) {
    Page(p, ink, QRectF(2, 2.5, 13, 18), ink.line);
    Page(p, ink, QRectF(17, 11.5, 13, 18), ink.blue);
    Arrow(p, ink.green, QPointF(6, 25), QPointF(15.5, 25), 3.0);
  });
}

QIcon AntennaIcon() {
  return Painted([](QPainter& p, const Ink& ink) {
    // Radome over a ground plate, on a pole; the dot is the phase centre.
    p.setPen(Outline(ink));
    p.setBrush(ink.paper);
    // A chord from 0 to 180 degrees is the upper half of the ellipse, closed by its diameter.
    p.drawChord(QRectF(6, 5, 20, 18), 0, 180 * 16);
    p.setBrush(ink.blue);
    p.drawRoundedRect(QRectF(3, 13.5, 26, 4), 1.2, 1.2);
    p.setBrush(ink.line);
    p.drawRect(QRectF(14.5, 17.5, 3, 11));
    p.drawRect(QRectF(10, 28, 12, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(ink.red);
    p.drawEllipse(QPointF(16, 10.5), 2.3, 2.3);
  });
}

QIcon OptionsIcon() {
  return Painted([](QPainter& p, const Ink& ink) {
    // Three slider rows. ys gives each row's height and knobs gives each knob's x position. The
    // middle knob is drawn green.
    const double ys[] = {7, 16, 25};
    const double knobs[] = {11, 22, 14};
    for (int i = 0; i < 3; ++i) {
      p.setPen(QPen(ink.line, 2.2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(3.5, ys[i]), QPointF(28.5, ys[i]));
      p.setPen(Outline(ink, 1.3));
      p.setBrush(i == 1 ? ink.green : ink.blue);
      p.drawEllipse(QPointF(knobs[i], ys[i]), 3.8, 3.8);
    }
  });
}

QIcon StopIcon() {
  return Painted([](QPainter& p, const Ink& ink) {
    // A stop sign: it ends the batch, it does not throw work away.
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
      // Starting at 22.5 degrees puts flat edges at the top, bottom and sides. The radius of 13.5
      // around the grid centre leaves a 2.5-unit margin.
      const double angle = (22.5 + 45.0 * i) * 3.14159265358979323846 / 180.0;
      octagon << QPointF(16 + 13.5 * std::cos(angle), 16 + 13.5 * std::sin(angle));
    }
    p.setPen(Outline(ink));
    p.setBrush(ink.red);
    p.drawPolygon(octagon);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.paper);
    p.drawRoundedRect(QRectF(10.5, 10.5, 11, 11), 1.5, 1.5);
  });
}

QIcon AboutIcon() {
  return Painted([](QPainter& p, const Ink& ink) {
    p.setPen(Outline(ink));
    p.setBrush(ink.blue);
    // A blue disc with a dot and a rounded bar in paper colour above and below its centre.
    p.drawEllipse(QPointF(16, 16), 13.5, 13.5);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.paper);
    p.drawEllipse(QPointF(16, 9.2), 2.4, 2.4);
    p.drawRoundedRect(QRectF(13.8, 13.5, 4.4, 11.5), 1.2, 1.2);
  });
}

}  // namespace morvex::ui
