-- One editing session in headless Neovim with the Quillets files and the
-- server on a scratch board: the diagnostics of a file with an error and of
-- one that never passes, hover on a fact and on a Quillet, a jump to a
-- definition, formatting, a did-you-mean quick fix, and the syntax groups
-- at a few places. Every wait has a deadline. What failed is written as a
-- JSON list to QUILLETS_RESULT; then Neovim quits.
local bin, board, result = os.getenv('QUILLETS_BIN'), os.getenv('QUILLETS_BOARD'), os.getenv('QUILLETS_RESULT')
local WAIT = 20000  -- milliseconds, for each answer
local failures = {}

local function check(ok, what)
  if not ok then table.insert(failures, what) end
  return ok
end

local function open(name)
  vim.cmd('edit ' .. vim.fn.fnameescape(board .. '/keys/' .. name))
  local buf = vim.api.nvim_get_current_buf()
  check(vim.bo[buf].filetype == 'quillets', name .. ': filetype is "' .. vim.bo[buf].filetype .. '"')
  check(vim.wait(WAIT, function() return #vim.lsp.buf_get_clients(buf) > 0 end, 20), name .. ': no server attached')
  return buf
end

local function diagnostics(buf, name)
  check(vim.wait(WAIT, function() return #vim.diagnostic.get(buf) > 0 end, 20), name .. ': no diagnostics in time')
  return vim.diagnostic.get(buf)
end

-- The one server's answer to a request about buf.
local function request(buf, method, params)
  local answers = vim.lsp.buf_request_sync(buf, method, params, WAIT) or {}
  for _, answer in pairs(answers) do
    if answer.err then check(false, method .. ': ' .. vim.inspect(answer.err)) end
    return answer.result
  end
  check(false, method .. ': no answer in time')
end

local function at(buf, line, character)
  return {textDocument = {uri = vim.uri_from_bufnr(buf)}, position = {line = line, character = character}}
end

local function hover(buf, line, character)
  local r = request(buf, 'textDocument/hover', at(buf, line, character))
  return r and r.contents and r.contents.value or ''
end

local function group(line, col)
  return vim.fn.synIDattr(vim.fn.synID(line, col, 1), 'name')
end

local function session()
  vim.cmd('syntax on')
  require('quillets').setup({cmd = {bin, '--now', '1995-03-15 14:30', 'lsp'}})

  -- An error, with its did-you-mean, at its place.
  local bad = open('bad.mac')
  local d = diagnostics(bad, 'bad.mac')[1] or {}
  check(d.severity == vim.diagnostic.severity.ERROR, 'bad.mac: severity ' .. tostring(d.severity))
  check(d.lnum == 0 and d.col == 15 and d.end_col == 22, 'bad.mac: range ' .. vim.inspect({d.lnum, d.col, d.end_col}))
  check((d.message or ''):find('did you mean $CREDITS?', 1, true), 'bad.mac: message ' .. tostring(d.message))
  check(group(1, 1) == 'quilletsFact', 'syntax at $AGE: ' .. group(1, 1))
  check(group(1, 6) == 'quilletsOperator', 'syntax at >=: ' .. group(1, 6))
  check(group(1, 9) == 'quilletsNumber', 'syntax at 18: ' .. group(1, 9))
  check(group(1, 12) == 'quilletsKeyword', 'syntax at AND: ' .. group(1, 12))

  -- A rule that never passes: analyze's verdict, as a warning.
  local late = open('late.mac')
  d = diagnostics(late, 'late.mac')[1] or {}
  check(d.severity == vim.diagnostic.severity.WARN, 'late.mac: severity ' .. tostring(d.severity))
  check((d.message or ''):find('^never passes'), 'late.mac: message ' .. tostring(d.message))

  -- Hover on a fact and on a Quillet; a jump to the Quillet's file.
  local lounge = open('lounge.mac')
  check(vim.wait(WAIT, function() return vim.diagnostic.get(lounge) ~= nil end, 20), 'lounge.mac: not checked')
  local fact = hover(bad, 0, 2)
  check(fact:find('`$AGE`: `SV_AGE` (40)', 1, true) and fact:find('is true now for', 1, true), 'hover of $AGE: ' .. fact)
  local quillet = hover(lounge, 0, 8)
  check(quillet:find('**QL_ADULT**: the Quillet ADULT', 1, true) and quillet:find('passes now for', 1, true),
        'hover of QL_ADULT: ' .. quillet)
  local where = request(lounge, 'textDocument/definition', at(lounge, 0, 8))
  if check(where and where.uri, 'definition: none') then
    vim.lsp.util.jump_to_location(where, 'utf-16')
    check(vim.api.nvim_buf_get_name(0):match('keys/adult%.mac$'), 'definition jumped to ' .. vim.api.nvim_buf_get_name(0))
  end

  -- Formatting.
  local messy = open('messy.mac')
  vim.lsp.buf.formatting_sync(nil, WAIT)
  local lines = vim.api.nvim_buf_get_lines(messy, 0, -1, false)
  check(#lines == 1 and lines[1] == '$AGE >= 18 OR $FEMALE', 'formatted: ' .. vim.inspect(lines))
  check(group(1, 15) == 'quilletsFact', 'syntax at $FEMALE: ' .. group(1, 15))

  -- A did-you-mean as a quick fix.
  local fix = open('fix.mac')
  diagnostics(fix, 'fix.mac')
  check(group(1, 16) == 'quilletsNameTest' and group(1, 21) == 'quilletsName',
        'syntax at $KEY_VIPP: ' .. group(1, 16) .. ', ' .. group(1, 21))
  local actions = request(fix, 'textDocument/codeAction', {
    textDocument = {uri = vim.uri_from_bufnr(fix)},
    range = {start = {line = 0, character = 20}, ['end'] = {line = 0, character = 20}},
    context = {diagnostics = vim.lsp.diagnostic.get_line_diagnostics(fix, 0)},
  }) or {}
  local quick
  for _, a in ipairs(actions) do
    if a.kind == 'quickfix' then quick = a end
  end
  if check(quick ~= nil, 'no quick fix among ' .. vim.inspect(actions)) then
    vim.lsp.util.apply_workspace_edit(quick.edit, 'utf-16')
    lines = vim.api.nvim_buf_get_lines(fix, 0, -1, false)
    check(lines[1] == '$AGE >= 18 AND $KEY_VIP', 'after the quick fix: ' .. vim.inspect(lines))
  end
end

local ok, err = pcall(session)
check(ok, 'the session failed: ' .. tostring(err))
local out = io.open(result, 'w')
out:write(vim.fn.json_encode(failures))
out:close()
vim.cmd('qall!')
