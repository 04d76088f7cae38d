-- The picture of the guide: bad.mac open, its diagnostic shown beside the
-- line, and the hover of $AGE open. Writes QUILLETS_RESULT when the screen
-- is ready to be taken.
local bin, result = os.getenv('QUILLETS_BIN'), os.getenv('QUILLETS_RESULT')
vim.cmd('syntax on')
vim.o.termguicolors = true
vim.o.laststatus = 0
vim.o.ruler = false
vim.cmd('highlight NormalFloat guibg=#2e3a4e guifg=#e4e4e4')
require('quillets').setup({cmd = {bin, '--now', '1995-03-15 14:30', 'lsp'}})
vim.cmd('edit keys/bad.mac')
local buf = vim.api.nvim_get_current_buf()
vim.wait(20000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
vim.api.nvim_win_set_cursor(0, {1, 1})
vim.lsp.buf.hover()
vim.wait(20000, function()
  for _, w in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_config(w).relative ~= '' then return true end
  end
  return false
end, 20)
vim.defer_fn(function()
  local out = io.open(result, 'w')
  out:write('ready')
  out:close()
end, 300)
