#pragma once
// Small pictures the screens draw themselves (a trackpad, a keyboard): a transparent picture of
// the size, antialiased, painted by `draw`.
#include <QPainter>
#include <QPixmap>

#include <functional>

inline QPixmap drawnPicture(int width, int height, const std::function<void(QPainter &)> &draw)
{
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return picture;
}
