/*
 * Keeps one active claim under a growing token, so update and release calls with a replaced token
 * have no effect.
 */
#include "core/composer/drop_claims.h"

int DropClaimSlot::claim(DropClaim claim)
{
    m_token = ++m_next;
    m_active = std::move(claim);
    return m_token;
}

void DropClaimSlot::update(int token, DropClaim claim)
{
    if (token == m_token && m_active)
        m_active = std::move(claim);
}

void DropClaimSlot::release(int token)
{
    if (token != m_token)
        return;
    m_active.reset();
    m_token = 0;
}
