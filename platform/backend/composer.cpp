#include "platform/backend/composer.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace platform::backend {

namespace {

// The locale whose compose table applies, as the C library would choose it.
const char* composeLocale()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return "C";
}

} // namespace

Composer::Composer()
{
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_)
        return;
    table_ = xkb_compose_table_new_from_locale(context_, composeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (table_)
        state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
}

Composer::~Composer()
{
    xkb_compose_state_unref(state_);
    xkb_compose_table_unref(table_);
    xkb_context_unref(context_);
}

QString Composer::feed(uint32_t keysym, const QString& text)
{
    // Without a table (no locale data) or a symbol keys type what they are.
    if (!state_ || keysym == 0 || xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED)
        return text;
    switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_COMPOSING:
        return QString();
    case XKB_COMPOSE_COMPOSED: {
        char utf8[64];
        const int n = xkb_compose_state_get_utf8(state_, utf8, sizeof utf8);
        xkb_compose_state_reset(state_);
        return n > 0 ? QString::fromUtf8(utf8, n) : QString();
    }
    case XKB_COMPOSE_CANCELLED:
        // A key that ends no sequence ends the one under way; it types nothing itself.
        xkb_compose_state_reset(state_);
        return QString();
    case XKB_COMPOSE_NOTHING:
        break;
    }
    return text;
}

} // namespace platform::backend
