#include "strelka/CLogHandlerTable.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Table {
    std::mutex lock;
    std::map<const void*, std::unique_ptr<CLogHandler>> records;
};

// Built when the library is loaded, before any facade instance can exist.
Table table;

} // namespace

CLogHandler* CLogHandlerTable::registerInstance(const void* instance)
{
    std::lock_guard<std::mutex> guard(table.lock);
    auto& record = table.records[instance];
    if (!record)
        record = std::make_unique<CLogHandler>();
    return record.get();
}

CLogHandler* CLogHandlerTable::lookup(const void* instance)
{
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.records.find(instance);
    return it == table.records.end() ? nullptr : it->second.get();
}

void CLogHandlerTable::unregisterInstance(const void* instance)
{
    std::unique_ptr<CLogHandler> record;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.records.find(instance);
        if (it == table.records.end())
            return;
        record = std::move(it->second);
        table.records.erase(it);
    }
}
