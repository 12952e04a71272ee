/*
 * Sets the style first, then takes the application's palette, changes the roles named here and
 * hands it back to the application, so roles not named keep the colours they had.
 */
#include "corvane/CutterLook.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void applyCutterLook()
{
    QApplication::setStyle(QStyleFactory::create("fusion"));
    QPalette palette = QApplication::palette();
    // For every colour group.
    palette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
    palette.setColor(QPalette::Text, QColor(0xFF, 0xFF, 0xFF));
    // Buttons are the exception to light on dark: black text on light grey.
    palette.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xC0));
    palette.setColor(QPalette::ButtonText, QColor(0x00, 0x00, 0x00));
    palette.setColor(QPalette::Light, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Midlight, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::Mid, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    // White made lighter stays white.
    palette.setColor(QPalette::BrightText, QColor(Qt::white).lighter(150));
    // Selected text is dark on light, so it stands out from the near-black Base.
    palette.setColor(QPalette::Highlight, QColor(0xF0, 0xF0, 0xF0));
    palette.setColor(QPalette::HighlightedText, QColor(0x20, 0x20, 0x20));
    QApplication::setPalette(palette);
}
