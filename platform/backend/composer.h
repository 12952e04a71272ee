#pragma once

// Dead keys and compose sequences, worked out in the order the keys come, from the compose table
// of the user's locale: a key of a sequence under way types nothing, the last one types what the
// sequence makes. Backend thread only.

#include <QString>

#include <cstdint>

struct xkb_compose_state;
struct xkb_compose_table;
struct xkb_context;

namespace platform::backend {

class Composer {
public:
    Composer();
    ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // What a key press types: `text`, the key's own, unless the key takes part in a sequence.
    // `keysym` is the key's symbol in the desktop's layout.
    QString feed(uint32_t keysym, const QString& text);

private:
    xkb_context* context_ = nullptr;
    xkb_compose_table* table_ = nullptr;
    xkb_compose_state* state_ = nullptr;
};

} // namespace platform::backend
