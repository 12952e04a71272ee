/*
 * Drives vcore::lib against a small plugin, vtestplugin.dll: looking up symbols, freeing or
 * keeping the library, copying the object, finding the module around an address and writing
 * resources into a vcore::buf. The tests share one process and so one set of loaded modules, which
 * is why each has to leave the plugin unloaded: the checks on lib::module() would otherwise see a
 * load left over from another test.
 */
#include "framework/core/buf.h"
#include "framework/core/lib.h"
#include "platform/sys/modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vcore::lib;

TEST(Lib, FunctionFoundByItsDecoratedName)
{
    lib plugin(u"vtestplugin.dll", false);
    ASSERT_NE(plugin.handle(), nullptr);
    // Five int arguments at 4 bytes each give the 20 in the name. The lookup also takes $ in place
    // of @, but the number has to match, so 24 finds nothing.
    auto play = reinterpret_cast<int (*)(int, int, int, int, int)>(plugin.symbol(u"_play@20"));
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play(1, 2, 3, 4, 5), 15);
    EXPECT_EQ(plugin.symbol(u"_play$20"), reinterpret_cast<void*>(play));
    EXPECT_EQ(plugin.symbol(u"_play@24"), nullptr);

    void* answer = nullptr;
    EXPECT_TRUE(plugin.storeSymbol(u"vtest_plugin_answer", &answer));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(answer)(), 42);
    // answer still holds the address found above, so the null checked next shows that a failed
    // lookup clears the output instead of leaving it alone.
    EXPECT_FALSE(plugin.storeSymbol(u"missing", &answer));
    EXPECT_EQ(answer, nullptr);
    EXPECT_FALSE(plugin.storeSymbol(u"vtest_plugin_answer", nullptr));
}

TEST(Lib, EmptyObjectsAndOrdinalsFindNothing)
{
    lib empty;
    EXPECT_EQ(empty.handle(), nullptr);
    EXPECT_EQ(empty.symbol(u"vtest_plugin_answer"), nullptr);
    lib plugin(u"vtestplugin.dll", false);
    EXPECT_EQ(plugin.symbol(reinterpret_cast<const char16_t*>(5)), nullptr) << "ordinal 5: modules here have none";
    EXPECT_EQ(plugin.symbol(reinterpret_cast<const char16_t*>(0x20000)), nullptr);
    lib missing(u"no_such_plugin.dll", false);
    EXPECT_EQ(missing.handle(), nullptr);
    EXPECT_FALSE(missing.open(u"no_such_plugin.dll", true));
}

TEST(Lib, CloseFreesUnlessKept)
{
    {
        lib plugin(u"vtestplugin.dll", false);
        ASSERT_NE(lib::module(u"vtestplugin.dll"), nullptr);
        plugin.close();
        EXPECT_EQ(plugin.handle(), nullptr);
    }
    EXPECT_EQ(lib::module(u"vtestplugin.dll"), nullptr);

    void* kept = nullptr;
    {
        lib plugin(u"vtestplugin.dll", true);
        kept = plugin.handle();
        plugin.close();
    }
    EXPECT_EQ(lib::module(u"vtestplugin.dll"), kept) << "a kept library stays loaded";
    FreeLibrary(static_cast<HMODULE>(kept)); // let the other tests find it unloaded
}

TEST(Lib, CopiesReferWithoutOwning)
{
    lib plugin(u"vtestplugin.dll", false);
    {
        lib copy(plugin);
        EXPECT_EQ(copy.handle(), plugin.handle());
        lib assigned;
        assigned = plugin;
    }
    // Both copies are gone by now. The plugin was loaded once, so a copy that freed it on
    // destruction would have unloaded it here.
    EXPECT_NE(lib::module(u"vtestplugin.dll"), nullptr);
    EXPECT_NE(plugin.symbol(u"vtest_plugin_answer"), nullptr);
}

TEST(Lib, ModulesHoldingCodeAndAddresses)
{
    lib self(true);
    EXPECT_EQ(self.handle(), lib::module(nullptr)) << "this test program holds the calling code";
    lib plugin(u"vtestplugin.dll", false);
    auto address = reinterpret_cast<const void* (*)()>(plugin.symbol(u"vtest_plugin_address"));
    ASSERT_NE(address, nullptr);
    lib holder(const_cast<void*>(address()));
    EXPECT_EQ(holder.handle(), plugin.handle());
    lib other;
    EXPECT_TRUE(other.copy(const_cast<void*>(address())));
    EXPECT_EQ(other.handle(), plugin.handle());
    EXPECT_FALSE(other.copy(nullptr));
}

TEST(Lib, ResourcesWrittenIntoABuffer)
{
    lib plugin(u"vtestplugin.dll", false);
    vcore::buf b;
    const std::string old(20, 'x');
    // Twenty old bytes against a 4-byte resource tell the cases apart: appending would give a
    // length of 24, truncating 4, and overwriting from the start 20 with the position at 4.
    b.write(old.data(), 20, nullptr);
    ASSERT_TRUE(plugin.loadResource(u"DATA", 7, b));
    EXPECT_EQ(b.len(), 20u) << "the write starts at 0 and only extends";
    EXPECT_EQ(b.pos(), 4u);
    EXPECT_EQ(std::memcmp(b.buffer(), "\x00\x01\x02\xff", 4), 0);

    vcore::buf text(0);
    ASSERT_TRUE(plugin.loadResource(reinterpret_cast<const char16_t*>(10), 101, text));
    EXPECT_EQ(std::string(text.buffer(), static_cast<size_t>(text.len())), "resource text\n");

    EXPECT_FALSE(plugin.loadResource(u"DATA", 8, b));
    EXPECT_FALSE(lib().loadResource(u"DATA", 7, b));
}
