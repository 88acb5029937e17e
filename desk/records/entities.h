#pragma once
// Every table record and record list of the desk.

#include "records/entity_operator.h"
#include "records/entity_domain.h"
#include "records/entity_role.h"
#include "records/entity_operator_class.h"
#include "records/entity_department.h"
#include "records/entity_custom_field.h"
#include "records/entity_meeting.h"
#include "records/entity_lottery.h"
