/*
 * Turns one card read into the caller's result by running load, find and read in that order,
 * stopping at the first step that fails.
 */
#include "idcard/api_id_card_source.h"

namespace idcard {

ApiIdCardSource::ApiIdCardSource(std::unique_ptr<CardReader> reader) : m_reader(std::move(reader)) {}

IdCardRead ApiIdCardSource::read(bool withPhoto)
{
    // Both early returns hand this back as constructed, so its defaults are what callers get
    // without a reader.
    IdCardRead out;
    // A library that did not load counts as no reader: nothing in it is called.
    if (!m_reader || !m_reader->load()) return out;
    const int port = m_reader->find();
    if (port == 0) return out;
    const CardRead card = m_reader->read(port, withPhoto ? ReadKind::WithPhoto : ReadKind::Basic);
    switch (card.status) {
    case CardRead::Status::OpenFailed:
        out.status = IdCardRead::Status::OpenFailed;
        break;
    case CardRead::Status::ReadFailed:
        out.status = IdCardRead::Status::ReadFailed;
        break;
    // Only these three fields are carried over; the rest of the card's data is dropped here.
    case CardRead::Status::Ok:
        out.status = IdCardRead::Status::Ok;
        out.name = card.data.name;
        out.number = card.data.idCardNo;
        out.photoPath = card.data.photoFileName;
        break;
    }
    return out;
}

}  // namespace idcard
