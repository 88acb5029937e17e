#pragma once
// The person editor's and the person list's card reads through a CardReader (the vendor library in
// the program): load it, find the reader, then read one card.

#include "idcard/card_reader.h"
#include "persons/person_ports.h"

#include <memory>

namespace idcard {

class ApiIdCardSource : public IdCardSource {
public:
    explicit ApiIdCardSource(std::unique_ptr<CardReader> reader);

    IdCardRead read(bool withPhoto) override;

private:
    std::unique_ptr<CardReader> m_reader;
};

}  // namespace idcard
