#pragma once

#include <QRect>

#include <span>

namespace lilan {

enum class ControlKind { PictureBox, PictureButton, Link, Line, List, Button, CheckBox, Edit, Label };

// Which control holds a control, and so what its position is relative to.
enum class ControlArea { Window, TopBand, Panel };

struct ControlPlace {
    const char16_t* name; // the control's design name, its object name
    ControlKind kind;
    ControlArea area;
    QRect geometry;
    const char16_t* caption = nullptr; // caption or initial text; none when null
    bool checked = false;              // a check box's initial state
};

// Every control of the main window where the design puts it, in the order
// they are made (which is also the panel's tab order).
std::span<const ControlPlace> WindowLayout();

// The entry of the named control; every name the window uses is there.
const ControlPlace& PlaceOf(const char16_t* name);

} // namespace lilan
