/*
 * Checks the organisation's details, writes them to the Domain table and then copies them into the
 * record in memory. The operating mode joins the statement when it is "0" or "1"; otherwise both
 * the column and the record keep theirs.
 */
#include "admin/domain_service.h"

#include "data/dbaccessor.h"
#include "records/entities.h"

AdminOutcome DomainService::save(const DomainInput &in, TDomain &domain)
{
    const DomainInput v{admin::cleaned(in.code),      admin::cleaned(in.name),    admin::cleaned(in.address),
                        admin::cleaned(in.telephone), admin::cleaned(in.contact), admin::cleaned(in.manageMode)};
    if (v.name.isEmpty()) return AdminOutcome::hint(QStringLiteral("单位名称不能为空，请重新输入！"));
    // The entries refer to the strings in v instead of copying them, so v must outlive the table.
    // The first value that is too long ends the save with its label.
    const struct {
        const QString &value;
        int max;
        const char *label;
    } widths[] = {{v.code, CodeMaxLength, "机构代码"},
                  {v.name, NameMaxLength, "单位名称"},
                  {v.address, AddressMaxLength, "详细地址"},
                  {v.telephone, TelephoneMaxLength, "联系电话"},
                  {v.contact, ContactMaxLength, "联 系 人"}};
    for (const auto &w : widths)
        if (admin::characterCount(w.value) > w.max) return admin::tooLong(QString::fromUtf8(w.label));
    const bool keepMode = v.manageMode != QLatin1String("0") && v.manageMode != QLatin1String("1");

    QString sql = QStringLiteral("UPDATE Domain SET DomainCode = ?, DomainName = ?, Address = ?, Telephone = ?, "
                                 "Contact = ?");
    QVariantList binds{v.code, v.name, v.address, v.telephone, v.contact};
    // The extra column and its bind are added together, since binds are matched to the question
    // marks by position: five without the mode, six with it.
    if (!keepMode) {
        sql += QStringLiteral(", ManageMode = ?");
        binds << v.manageMode;
    }
    if (!dba_.RunInTransaction([&] { return dba_.ExecuteCommand(sql, binds); }))
        return AdminOutcome::error(QStringLiteral("对不起，修改单位信息到数据库失败，请稍候再试！"));

    domain.f_DomainCode(v.code);
    domain.f_DomainName(v.name);
    domain.f_Address(v.address);
    domain.f_Telephone(v.telephone);
    domain.f_Contact(v.contact);
    if (!keepMode) domain.f_ManageMode(v.manageMode);
    return AdminOutcome::done();
}
