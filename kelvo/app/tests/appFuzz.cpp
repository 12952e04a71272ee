/*
 * Runs one input through two paths and looks at no result. The raw bytes are parsed as a layout
 * file, whose objects then get updates, commands and pointer events; the same bytes, widened to
 * UTF-16, serve as attribute text, as a judging line and as a command. The calls and their order
 * are fixed, so an input that fails can be run again in the same way.
 */
#include "kelvo/app/tests/appFuzz.h"

#include "framework/core/str.h"
#include "kelvo/app/ZAVMessage.h"
#include "kelvo/app/uiCmd.h"
#include "kelvo/app/uiObject.h"
#include "kelvo/app/uiUpdate.h"
#include "kelvo/app/xmlParser.h"

#include <memory>
#include <vector>

namespace vtest {

namespace {

// Builds layout objects as the main window does, and owns every top-level one.
class ObjectParser : public xmlParser {
public:
    ~ObjectParser() override
    {
        // Goes from the last to the first; objects created with a parent are not in the list and
        // are left to that parent.
        for (auto it = tops.rbegin(); it != tops.rend(); ++it)
            delete *it;
    }

    xmlNode* startElement(xmlNode* parent, const vcore::str& name) override
    {
        auto* object = new uiObject(dynamic_cast<uiObject*>(parent), u"");
        object->tag = name;
        object->update(uiUpdate(u"resized"));
        // Input may hold several elements at the top level. All are kept for deletion, but only
        // the first becomes the root.
        if (!parent) {
            tops.push_back(object);
            if (!root)
                root = object;
        }
        return object;
    }

    xmlNode* endElement(xmlNode* node) override
    {
        // Sent at the end tag, when the elements nested in this one have already been started.
        if (auto* object = dynamic_cast<uiObject*>(node))
            object->update(uiUpdate(u"builded"));
        return xmlParser::endElement(node);
    }

    std::vector<xmlNode*> tops;
};

// Turns each byte into one code unit from 0 to 255, so there is no decoding that could reject an
// input, and passes the length so that a zero byte does not end the text.
vcore::str bytesAsText(const uint8_t* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i < size; ++i)
        text += static_cast<char16_t>(data[i]);
    vcore::str s;
    s.setWStr(text.data(), static_cast<uint32_t>(text.size()));
    return s;
}

void exerciseLayout(const uint8_t* data, size_t size, const vcore::str& text)
{
    ObjectParser parser;
    // The raw bytes, zeros included, as a layout file delivers them.
    parser.data.assign(reinterpret_cast<const char*>(data), size);
    parser.length = static_cast<uint32_t>(size);
    parser.position = 0;
    parser.parse(vcore::str());
    for (xmlNode* top : parser.tops) {
        auto* object = dynamic_cast<uiObject*>(top);
        if (!object)
            continue;
        object->update(uiUpdate(u"completed"));
        for (const char16_t* line : {u"show a", u"hide b", u"raise a", u"showgroup g a", u"uiupdate",
                                     u"anything else"}) {
            // Made anew for each call, since the handler gets a pointer through which it could
            // change the command.
            uiCmd cmd{vcore::str(line)};
            object->command(&cmd);
        }
        object->update(uiUpdate());
        for (int p : {-1, 0, 1, 50, 400})
            for (int type : {2, 5, 3})
                object->mouse(p, p, type, type == 2 ? 1 : 0);
        object->hitTest(10, 10);
        object->find(u"a", u"uiObject");
        object->rect();
    }
    // The same text as the attribute text a creator receives.
    uiObject attributes(nullptr, text.getWCStr());
    attributes.update(uiUpdate(u"completed"));
}

void exerciseMessage(const vcore::str& text)
{
    for (const char16_t* sender : {u"expert", u"calc", u"judge"}) {
        ZAVMessage m;
        // The result is ignored on purpose: after a refused line, arg and readdress meet a message
        // without arguments.
        m.parse(text.getWCStr(), sender, 3);
        vcore::str field;
        m.arg(0, field);
        for (const char16_t* target : {u"judges", u"!calc", u"judge", u"calc"}) {
            ZAVMessage r;
            r.readdress(m, target);
        }
    }
    vcore::str view;
    ZAVMessage::judgeElementCodes(text, view);
    for (int mode : {0, 1, 2}) {
        // The input goes in as an argument, because a percent sign in a format would ask for
        // arguments that were not passed.
        ZAVMessage framed(mode, u"%s", text.getWCStr());
        (void)framed.len();
    }
    uiCmd cmd(text);
    // Asks for six arguments however many the command has, so short commands are read past their
    // end.
    for (uint32_t i = 0; i < 6; ++i) {
        cmd.argInt(i);
        cmd.argDouble(i);
    }
}

} // namespace

void fuzzLayoutAndMessage(const uint8_t* data, size_t size)
{
    const vcore::str text = bytesAsText(data, size);
    exerciseLayout(data, size, text);
    exerciseMessage(text);
}

} // namespace vtest
