-- Neovim (0.7 or later): starts `quillets lsp` for the macro files of a
-- board (filetype quillets, from ftdetect/quillets.vim) and attaches every
-- such buffer to it, one server per board.
--
--   require('quillets').setup()                      -- quillets on PATH
--   require('quillets').setup({cmd = {'/path/to/quillets', 'lsp'}})
local M = {}

local clients = {}  -- board directory -> client id

local function board_of(buffer)
  local options = vim.fn.findfile('VE_VO.MCV', vim.fn.fnamemodify(vim.api.nvim_buf_get_name(buffer), ':p:h') .. ';')
  if options == '' then return nil end
  return vim.fn.fnamemodify(options, ':p:h')
end

function M.attach(buffer, cmd)
  local board = board_of(buffer)
  if board == nil then return end
  if clients[board] == nil then
    clients[board] = vim.lsp.start_client({name = 'quillets', cmd = cmd, root_dir = board})
  end
  if clients[board] ~= nil then vim.lsp.buf_attach_client(buffer, clients[board]) end
end

function M.setup(opts)
  opts = opts or {}
  local cmd = opts.cmd or {'quillets', 'lsp'}
  vim.api.nvim_create_autocmd('FileType', {
    pattern = 'quillets',
    callback = function(args) M.attach(args.buf, cmd) end,
  })
end

return M
