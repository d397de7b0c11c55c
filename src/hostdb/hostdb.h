#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace dbengine {
class Database;
}

// The host application's database stand-in: its schema on both engines, its server routines and
// a generator of demonstration data.
namespace hostdb {

// Makes the server routines available: registers their names with the dialects and, for
// SQLite, adds the connection initializer that defines them on every new connection. Call once
// per process before opening connections (idempotent).
void installRoutines();

// Creates every schema object (tables, sequences, indexes, views, PostgreSQL functions) in an
// empty database. Idempotent objects only are not required: the database must be empty.
void createSchema(dbengine::Database& database);

// True when the host schema exists in the database.
bool schemaExists(dbengine::Database& database);

// Drops every schema object that createSchema made, rows included (PostgreSQL; an SQLite host
// database is its folder). Runs inside the caller's transaction when there is one.
void dropSchema(dbengine::Database& database);

struct DemoOptions {
    int orders = 2000;
    std::uint32_t seed = 1;
    int companies = 5;     // the layout codes 3, 5, 2, 4, 1 go to companies 1, 2, 3, 4, 5, then again
    int daysBack = 60;     // orders spread over the days before the server's date
    bool progress = false; // print progress on stderr
    // Called every thousand orders and at the end with the orders generated and the orders asked.
    std::function<void(int, int)> onOrders;
    QString exportFolder; // parent of each company's export folder; empty: "roteirizacao/remessa" in the user's data folder
};

// Fills an empty host schema with deterministic demonstration data: the same options on the same
// server date give the same rows. Runs in one transaction: its own, or the caller's when one is
// open. Memory stays bounded whatever the number of orders. Throws dbengine::DatabaseError, also
// when the schema already holds companies.
void generateDemo(dbengine::Database& database, const DemoOptions& options);

// Server clock offset, in seconds, stored in the database (VORTA.CONFIG_VORTA); SYSDATE is the
// engine's local clock plus this offset.
void setServerClockOffset(dbengine::Database& database, qint64 seconds);

} // namespace hostdb
