#include "strelka/CLogHandlerTable.h"

#include <map>
#include <memory>
#include <mutex>

namespace {

struct Table {
    std::mutex lock;
    std::map<const void*, std::unique_ptr<CLogHandler>> records;
};

// Made on first use and never destroyed, as the library's other state: a host may end its
// process without deleting its facade, and the players' threads still log through their records
// while the library's globals are taken down.
Table& table()
{
    static Table* t = new Table;
    return *t;
}

} // namespace

CLogHandler* CLogHandlerTable::registerInstance(const void* instance)
{
    std::lock_guard<std::mutex> guard(table().lock);
    auto& record = table().records[instance];
    if (!record)
        record = std::make_unique<CLogHandler>();
    return record.get();
}

CLogHandler* CLogHandlerTable::lookup(const void* instance)
{
    std::lock_guard<std::mutex> guard(table().lock);
    auto it = table().records.find(instance);
    return it == table().records.end() ? nullptr : it->second.get();
}

void CLogHandlerTable::unregisterInstance(const void* instance)
{
    std::unique_ptr<CLogHandler> record;
    {
        std::lock_guard<std::mutex> guard(table().lock);
        auto it = table().records.find(instance);
        if (it == table().records.end())
            return;
        record = std::move(it->second);
        table().records.erase(it);
    }
}
