#pragma once
// A person category as the lists show it: the row of Department.

#include <QString>

struct PersonCategory {
    QString code;  // DepId
    QString name;  // DepName
};
