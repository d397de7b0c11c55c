#pragma once

#include "dbengine/database.h"

// A transaction on a connection for the length of a scope: started on construction, rolled back
// on destruction unless commit() was called, so an exception never leaves half a unit of work.
namespace ops {

class TransactionGuard {
public:
    explicit TransactionGuard(dbengine::Database& database)
        : database_(database) {
        database_.startTransaction();
    }
    ~TransactionGuard() {
        if (!finished_ && database_.inTransaction()) {
            try {
                database_.rollback();
            } catch (...) {
                // The connection is gone; the server has dropped the transaction with it.
            }
        }
    }
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit() {
        database_.commit();
        finished_ = true;
    }
    void rollback() {
        database_.rollback();
        finished_ = true;
    }

private:
    dbengine::Database& database_;
    bool finished_ = false;
};

} // namespace ops
